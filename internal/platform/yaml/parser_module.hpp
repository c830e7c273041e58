// libyaml's parser, kept in a module of its own that the reader loads only
// when a text needs the full parser. Most runs of the suite's tools read no
// configuration or one in the common block-mapping form, which the reader
// handles without libyaml, so they do not pay for loading and relocating it
// at start-up. The module is built with the project (target ks_yaml_parser),
// lies in a directory on the executables' run path and depends on libyaml as
// a shared library, so libyaml's security updates still reach it.
#pragma once

#include <yaml.h>

#include <cstddef>

#include "internal/platform/error.hpp"

namespace platform::yaml {

// The libyaml functions the reader calls, as the module hands them over.
struct ParserFunctions {
  int (*initialize)(yaml_parser_t*);
  void (*destroy)(yaml_parser_t*);
  void (*set_input_string)(yaml_parser_t*, const unsigned char*, std::size_t);
  int (*parse)(yaml_parser_t*, yaml_event_t*);
  void (*delete_event)(yaml_event_t*);
};

struct ParserLoad {
  const ParserFunctions* functions = nullptr;  // null when err is set
  Error err;
};

// Loads the module on the first call (safe from several threads) and returns
// the same result on every later call. A module that is missing or unusable
// gives the error "yaml: cannot load the YAML parser: <reason>".
[[nodiscard]] const ParserLoad& LoadParserModule();

}  // namespace platform::yaml

// The module's one entry point, looked up by this name.
extern "C" const platform::yaml::ParserFunctions* ks_yaml_parser_functions_v1();
