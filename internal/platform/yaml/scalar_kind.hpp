// What a scalar of a document stands for to the decoder: its explicit tag,
// or the YAML 1.1 resolution of its plain text (resolve.hpp), as one kind.
// Each distinct explicit tag of a document is resolved to a kind once.
//
//   ScalarKinds kinds(doc);
//   Scalar s = kinds.Classify(i);
//   if (s.kind == ScalarKind::kBool) Use(s.r.bool_value);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/yaml/document.hpp"
#include "internal/platform/yaml/resolve.hpp"

namespace platform::yaml {

// kUnfit: an explicit core tag that the text does not fit, which stops
// decoding where it is met. kOther: a tag outside the core scalar tags.
enum class ScalarKind : std::uint8_t {
  kNull, kBool, kInt, kFloat, kTimestamp, kMerge, kStr, kBinary, kOther, kUnfit
};

// What an explicit tag names, before the text is looked at.
enum class TagKind : std::uint8_t {
  kNonSpecific,  // "!": the text is a string
  kStr, kBinary, kNull, kBool, kInt, kFloat, kTimestamp, kMerge,
  kOther,        // a local tag, a core collection tag, or any other
};

struct Scalar {
  ScalarKind kind = ScalarKind::kStr;
  Resolved r;
  std::string_view text;
  TagKind tag = TagKind::kNonSpecific;  // meaningful when tagged
  bool tagged = false;  // an explicit tag other than "!"
  bool plain = false;
};

// The short name of a core tag kind, as "!!" messages show it ("int").
std::string_view TagKindName(TagKind kind);

class ScalarKinds {
 public:
  explicit ScalarKinds(const Document& doc);

  // What scalar i stands for.
  [[nodiscard]] Scalar Classify(std::uint32_t i) const;
  // The kind of node i's explicit tag; kNonSpecific also for a node without one.
  [[nodiscard]] TagKind TagOf(std::uint32_t i) const {
    return doc_.node(i).is(Node::kTagged) ? tags_[doc_.TagNumber(i)] : TagKind::kNonSpecific;
  }
  // How a mismatch shows node i's tag: an explicit tag as itself (the
  // non-specific "!" included), a core tag in its short "!!" form; an
  // untagged node its resolved type.
  [[nodiscard]] std::string Shown(std::uint32_t i) const;

 private:
  const Document& doc_;
  std::vector<TagKind> tags_;  // by tag number
};

}  // namespace platform::yaml
