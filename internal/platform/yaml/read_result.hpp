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
  // Keep each node's column (Document::Column), for a caller that reports
  // positions; off by default, as it costs a column per node.
  bool positions = false;
};

struct ReadResult {
  Document doc;
  Error err;
  // With err: the error as a finding, kSyntax for libyaml's problems (its
  // problem and context, each with its mark), kRefusal for the reader's own
  // bounds (nesting, unknown anchors, size); message without "yaml: " and
  // without "line N: ".
  std::unique_ptr<Finding> problem;
};

}  // namespace platform::yaml
