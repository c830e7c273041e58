// What a scalar of a document stands for to the decoder: its explicit tag,
// or the YAML 1.1 resolution of its plain text (resolve.hpp), as one kind.
// Each distinct explicit tag of a document is resolved to a kind once.
//
//   ScalarKinds kinds(doc);
//   Scalar s;
//   kinds.Classify(i, s);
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
  // Inline: most documents give no tag, and then there is nothing to resolve.
  explicit ScalarKinds(const Document& doc) : doc_(doc) {
    if (doc.tag_count() != 0) ResolveTags();
  }

  // Fills the fresh `s` with what scalar i stands for. Inline: the decoder
  // classifies most of its scalars.
  void Classify(std::uint32_t i, Scalar& s) const;
  // The kind of node i's explicit tag; kNonSpecific also for a node without one.
  [[nodiscard]] TagKind TagOf(std::uint32_t i) const {
    return doc_.node(i).is(Node::kTagged) ? tags_[doc_.TagNumber(i)] : TagKind::kNonSpecific;
  }
  // How a mismatch shows node i's tag: an explicit tag as itself (the
  // non-specific "!" included), a core tag in its short "!!" form; an
  // untagged node its resolved type.
  [[nodiscard]] std::string Shown(std::uint32_t i) const;

 private:
  void ResolveTags();

  const Document& doc_;
  std::vector<TagKind> tags_;  // by tag number
};

namespace detail {

inline ScalarKind FromTag(Tag t) {
  switch (t) {
    case Tag::kNull: return ScalarKind::kNull;
    case Tag::kBool: return ScalarKind::kBool;
    case Tag::kInt: return ScalarKind::kInt;
    case Tag::kFloat: return ScalarKind::kFloat;
    case Tag::kTimestamp: return ScalarKind::kTimestamp;
    case Tag::kMerge: return ScalarKind::kMerge;
    case Tag::kStr: break;
  }
  return ScalarKind::kStr;
}

// The resolved tag that a core scalar tag kind asks the text to have.
inline bool AsksFor(TagKind kind, Tag& tag) {
  switch (kind) {
    case TagKind::kNull: tag = Tag::kNull; return true;
    case TagKind::kBool: tag = Tag::kBool; return true;
    case TagKind::kInt: tag = Tag::kInt; return true;
    case TagKind::kFloat: tag = Tag::kFloat; return true;
    case TagKind::kTimestamp: tag = Tag::kTimestamp; return true;
    default: return false;
  }
}

}  // namespace detail

inline void ScalarKinds::Classify(std::uint32_t i, Scalar& s) const {
  s.text = doc_.Value(i);
  s.plain = doc_.node(i).is(Node::kPlain);
  if (!doc_.node(i).is(Node::kTagged)) {
    if (s.plain) {
      s.r = ResolvePlain(s.text);
      s.kind = detail::FromTag(s.r.tag);
    }
    return;
  }
  s.tag = tags_[doc_.TagNumber(i)];
  s.tagged = s.tag != TagKind::kNonSpecific;
  Tag asked = Tag::kStr;
  switch (s.tag) {
    case TagKind::kNonSpecific:
    case TagKind::kStr:
      return;
    case TagKind::kBinary:
      s.kind = ScalarKind::kBinary;
      return;
    case TagKind::kMerge:
    case TagKind::kOther:
      s.kind = ScalarKind::kOther;
      return;
    default:
      detail::AsksFor(s.tag, asked);
      break;
  }
  // The other core scalar tags hold when the text, read as if plain,
  // resolves to that tag; a float also takes an integer, except one in base
  // 60, which has no value.
  s.r = ResolvePlain(s.text);
  if (s.r.tag == asked) {
    s.kind = detail::FromTag(s.r.tag);
  } else if (asked == Tag::kFloat && s.r.tag == Tag::kInt && !s.r.sexagesimal) {
    s.kind = ScalarKind::kFloat;
  } else {
    s.kind = ScalarKind::kUnfit;
  }
}

}  // namespace platform::yaml
