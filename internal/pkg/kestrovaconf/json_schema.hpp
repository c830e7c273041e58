// The JSON Schema (draft 2020-12) of the configuration file, made from the
// records' field tables: every key with its type, declared default and
// description, unknown keys flagged, as an editor's YAML language server uses
// it while the file is written.
//
//   std::string text = kestrovaconf::ConfigJsonSchema();  // one JSON document
#pragma once

#include <string>

namespace kestrovaconf {

// The schema as JSON text, indented by two, ending in a line feed. Types
// follow what the start-up accepts: integers (or null, which gives 0);
// booleans as true/false and also as the other YAML 1.1 words ("yes", "off",
// ...), for an editor that reads YAML 1.2; texts as any scalar (the start-up
// takes a number's or a word's text); sections, the export list, its entries
// and the whole document also null. Every mapping has additionalProperties
// false.
[[nodiscard]] std::string ConfigJsonSchema();

}  // namespace kestrovaconf
