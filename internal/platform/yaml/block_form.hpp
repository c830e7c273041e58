// Read()'s fast front end, open to tests that compare it with libyaml's
// parser (libyaml_reader.hpp): the configuration writer's block form and
// the hand-written forms around it (block_form.cpp, with its scalars in
// block_scalars.cpp and its lines in line_cursor.cpp).
#pragma once

#include <string_view>

#include "internal/platform/yaml/document.hpp"
#include "internal/platform/yaml/read_result.hpp"

namespace platform::yaml::detail {

// Reads the configuration writer's form, and the forms administrators
// write by hand around it, without libyaml. It reads: block mappings
// nested by indentation (the top one at column 0, each nested block at
// one column of its own, any width deeper than its parent); keys of
// letters, digits and _ - . / (words parted by spaces, not - . / first),
// plain, or in single or double quotes around the same words with the ':'
// right after the quote; sequences at their key's column or indented under
// it, of mappings, scalars and empty flow collections; plain texts
// (continued on deeper lines), single- and double-quoted texts (folded over
// lines, every escape libyaml knows but the escaped line break), literal
// blocks with their indicators, "!!binary" before a plain or quoted text,
// "[]" and "{}"; any number of blanks after ':' and '-' and at the ends of
// lines; comments on lines of their own at any column and after keys,
// values and block headers; blank lines anywhere; "---" before the first
// node and "..." after the last, with only comments and blank lines after
// it. It declines: anchors, aliases, other tags, flow collections with
// content, folded blocks, directives, a second document, "---" or "..."
// anywhere else or with content on their line, empty values, "?" keys,
// quoted keys with anything else inside (escapes, doubled quotes, blanks at
// their ends, indicators) or a blank before their ':', keys over 128
// characters, nesting over 64 levels, tabs, CR, NEL, byte-order marks,
// control characters and invalid UTF-8. It fills `doc` exactly as libyaml's
// tree of the same text and returns true, or returns false and leaves `doc`
// alone for anything it declines. With options.positions the document keeps
// each node's begin where libyaml's marks place it; options.spans, and texts
// of 4 GiB or more, it declines.
[[nodiscard]] bool ReadBlockForm(std::string_view text, Document& doc, ReadOptions options = {});

}  // namespace platform::yaml::detail
