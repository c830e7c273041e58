// The YAML reader: the first document of a text as a Document (document.hpp).
//
// Read() reads the whole first document before anything is applied, so a
// text that is not well-formed YAML is refused as a whole. It tries the fast
// front end first, which reads the configuration writer's own form
// (block_form.hpp), and gives every text outside that form to libyaml's
// parser, which reads the same tree from any text the fast one accepts.
//
//   ReadResult r = yaml::Read(text);   // text must outlive r.doc
//   if (!r.err.ok()) return r.err;
//   const Document& doc = r.doc;
//   for (std::uint32_t c : doc.Children(0)) ...
#pragma once

#include <string_view>

#include "internal/platform/yaml/read_result.hpp"

namespace platform::yaml {

// Reads the first document of `text` into a Document; later documents are
// not read. A text that is not well-formed YAML, that refers to an unknown
// anchor, or that nests collections deeper than kMaxDepth gives an empty
// Document and an error "yaml: " + "line N: " (where the problem can be
// placed) + the problem. Texts of 4 GiB or more are refused.
[[nodiscard]] ReadResult Read(std::string_view text);

struct ReadOptions {
  // Keep each node's column (Document::Column), for a caller that reports
  // positions; off by default, as it costs a column per node.
  bool positions = false;
};
// Read() with options.
[[nodiscard]] ReadResult Read(std::string_view text, ReadOptions options);

}  // namespace platform::yaml
