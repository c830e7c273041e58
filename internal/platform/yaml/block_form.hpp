// Read()'s fast front end, open to tests that compare it with libyaml's
// parser (libyaml_reader.hpp): the configuration writer's block form
// (block_form.cpp, with its scalars in block_scalars.cpp and its lines in
// line_cursor.cpp).
#pragma once

#include <string_view>

#include "internal/platform/yaml/document.hpp"

namespace platform::yaml::detail {

// Reads the configuration writer's form without libyaml: block mappings
// nested by indentation (the top one at column 0) with plain keys of
// letters, digits and _ - . / (words parted by spaces); sequences at their
// key's column, of mappings, scalars and empty flow collections; plain texts
// (continued on deeper lines), single- and double-quoted texts (folded over
// lines, every escape libyaml knows but the escaped line break), literal
// blocks with their indicators, "!!binary" before a plain or quoted text,
// "[]" and "{}"; comments and blank lines. Anchors, aliases, other tags,
// flow collections with content, folded blocks, directives, document
// markers, empty values, tabs, CR, NEL, byte-order marks, control characters
// and invalid UTF-8 are outside it. It fills `doc` exactly as libyaml's tree
// of the same text and returns true, or returns false and leaves `doc` alone
// for anything outside that form.
[[nodiscard]] bool ReadBlockForm(std::string_view text, Document& doc);

}  // namespace platform::yaml::detail
