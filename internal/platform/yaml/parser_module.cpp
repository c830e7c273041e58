// The parser module itself (built as ks-yaml-parser.so): a table of libyaml's
// functions. It uses nothing of the C++ runtime, so it needs only libyaml and
// the C library.
#include "internal/platform/yaml/parser_module.hpp"

extern "C" __attribute__((visibility("default"))) const platform::yaml::ParserFunctions*
ks_yaml_parser_functions_v1() {
  static const platform::yaml::ParserFunctions functions{&yaml_parser_initialize, &yaml_parser_delete,
                                                         &yaml_parser_set_input_string, &yaml_parser_parse,
                                                         &yaml_event_delete};
  return &functions;
}
