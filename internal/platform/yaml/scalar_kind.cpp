/*
 * Turns explicit tags into kinds and spells a node's type for mismatch messages. ResolveTags fills
 * the table that Classify and TagOf index, while Shown goes back to the document's tag text, since
 * the table folds differing tags into kOther.
 */
#include "internal/platform/yaml/scalar_kind.hpp"

namespace platform::yaml {

namespace {

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

TagKind KindOfTag(std::string_view tag) {
  if (tag == "!") return TagKind::kNonSpecific;
  // substr clamps its length, so a tag shorter than the prefix compares unequal instead of
  // throwing, and the next substr starts in range.
  if (tag.substr(0, kCoreTag.size()) != kCoreTag) return TagKind::kOther;
  std::string_view name = tag.substr(kCoreTag.size());
  static constexpr struct {
    std::string_view name;
    TagKind kind;
  } kCore[] = {{"str", TagKind::kStr},     {"binary", TagKind::kBinary}, {"null", TagKind::kNull},
               {"bool", TagKind::kBool},   {"int", TagKind::kInt},       {"float", TagKind::kFloat},
               {"timestamp", TagKind::kTimestamp}, {"merge", TagKind::kMerge}};
  for (const auto& c : kCore)
    if (c.name == name) return c.kind;
  // Core collection tags end here too: "tag:yaml.org,2002:seq" leaves "seq", which matches no row.
  return TagKind::kOther;
}

}  // namespace

std::string_view TagKindName(TagKind kind) {
  switch (kind) {
    case TagKind::kStr: return "str";
    case TagKind::kBinary: return "binary";
    case TagKind::kNull: return "null";
    case TagKind::kBool: return "bool";
    case TagKind::kInt: return "int";
    case TagKind::kFloat: return "float";
    case TagKind::kTimestamp: return "timestamp";
    case TagKind::kMerge: return "merge";
    case TagKind::kNonSpecific:
    case TagKind::kOther: break;
  }
  return "";
}

void ScalarKinds::ResolveTags() {
  tags_.reserve(doc_.tag_count());
  // Pushing in number order makes each tag's number its index in tags_.
  for (std::uint32_t t = 0; t < doc_.tag_count(); ++t) tags_.push_back(KindOfTag(doc_.TagText(t)));
}

std::string ScalarKinds::Shown(std::uint32_t i) const {
  const Node& n = doc_.node(i);
  std::string_view tag = doc_.Tag(i);
  if (!tag.empty()) {
    if (tag.substr(0, kCoreTag.size()) == kCoreTag) return "!!" + std::string(tag.substr(kCoreTag.size()));
    return std::string(tag);
  }
  if (n.kind() == NodeKind::kSequence) return "!!seq";
  if (n.kind() == NodeKind::kMapping) return "!!map";
  // Quoted and block scalars are strings whatever their text, so only plain text is resolved.
  if (!n.is(Node::kPlain)) return "!!str";
  return "!!" + std::string(TagName(ResolvePlain(doc_.Value(i)).tag));
}

}  // namespace platform::yaml
