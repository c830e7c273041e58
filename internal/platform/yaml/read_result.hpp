// What a reading of YAML gives, and the nesting bound, shared by Read() and
// its two front ends (block_form.hpp, libyaml_reader.hpp).
#pragma once

#include <cstdint>
#include <memory>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/document.hpp"
#include "internal/platform/yaml/finding.hpp"

namespace platform::yaml {

// Collections nested deeper than this are refused while reading.
inline constexpr std::uint32_t kMaxDepth = 1000;

struct ReadOptions {
  // Keep each node's begin and the text's line index (Document::Begin,
  // Column, lines), for a caller that reports positions; off by default, as
  // it costs an offset per node.
  bool positions = false;
  // With positions, keep each scalar's end too (Document::End), for a
  // caller that edits the text at its nodes. Such a reading goes through
  // libyaml, whose end marks place the ends.
  bool spans = false;
};

struct ReadResult {
  Document doc;
  Error err;
  // With err: the error as a finding, kSyntax for libyaml's problems (its
  // problem and context, each with its mark), kRefusal for the reader's own
  // bounds (nesting, unknown anchors, size); message without "yaml: " and
  // without "line N: ".
  std::unique_ptr<Finding> problem;
  // With ReadOptions::positions: where a document after the first one starts
  // (its "---"); {0, 0} when there is none. Nothing of it is read.
  Position later_document;
};

}  // namespace platform::yaml
