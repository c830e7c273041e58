// The decoder's bound on alias expansion: what expanding aliases may add to
// a document, in nodes and in bytes of text, before the document is judged
// to "contain excessive aliasing".
//
// The whole document is counted once before anything is applied, also what
// no field will ever read, so that an alias bomb is refused before a record
// changes; decoding then counts its steps under aliases (keys and items
// applied, aliases entered) against the same node limit.
//
//   AliasBudget budget(doc);
//   if (!budget.ExpansionFits()) return Error("yaml: document contains excessive aliasing");
//   ... if (under_alias && !budget.Step()) stop ...
#pragma once

#include <algorithm>
#include <cstdint>

#include "internal/platform/yaml/document.hpp"

namespace platform::yaml {

// Expanding aliases may add at most kAliasStepFloor nodes, or
// kAliasStepsPerNode times the document's node count when that is more.
inline constexpr std::uint64_t kAliasStepFloor = 100000;
inline constexpr std::uint64_t kAliasStepsPerNode = 4;
// and at most kAliasByteFloor bytes of scalar text, or kAliasBytesPerTextByte
// times the text's size when that is more: one text that is aliased many
// times would otherwise be copied into as many records.
inline constexpr std::uint64_t kAliasByteFloor = 4u << 20;
inline constexpr std::uint64_t kAliasBytesPerTextByte = 4;

class AliasBudget {
 public:
  // Inline, as every decoding makes one and most texts give no anchor.
  explicit AliasBudget(const Document& doc)
      : doc_(doc),
        node_limit_(std::max(kAliasStepFloor, kAliasStepsPerNode * doc.size())),
        byte_limit_(std::max(kAliasByteFloor, kAliasBytesPerTextByte * doc.source_size())) {}

  // True when expanding every alias of the document stays within both
  // limits. Walks the whole tree, but only for a text that gives anchors.
  [[nodiscard]] bool ExpansionFits() const { return !doc_.has_anchors() || ExpansionWithinLimits(); }
  // Counts one step of decoding under an alias; false once the steps exceed
  // the node limit (and from then on).
  [[nodiscard]] bool Step() { return ++steps_ <= node_limit_; }

  [[nodiscard]] std::uint64_t node_limit() const { return node_limit_; }
  [[nodiscard]] std::uint64_t byte_limit() const { return byte_limit_; }

 private:
  [[nodiscard]] bool ExpansionWithinLimits() const;

  const Document& doc_;
  std::uint64_t node_limit_;
  std::uint64_t byte_limit_;
  std::uint64_t steps_ = 0;
};

namespace detail {
// What expanding every alias of `doc` would add to it: nodes and bytes of
// scalar text, each saturating at UINT64_MAX. An alias to a node that is
// still open (inside its own anchor) counts as one node and no bytes:
// decoding reports that case by itself.
struct Expansion {
  std::uint64_t nodes = 0;
  std::uint64_t bytes = 0;
};
[[nodiscard]] Expansion AliasExpansion(const Document& doc);
}  // namespace detail

}  // namespace platform::yaml
