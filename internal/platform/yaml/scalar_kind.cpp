#include "internal/platform/yaml/scalar_kind.hpp"

namespace platform::yaml {

namespace {

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

TagKind KindOfTag(std::string_view tag) {
  if (tag == "!") return TagKind::kNonSpecific;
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
  return TagKind::kOther;
}

ScalarKind FromTag(Tag t) {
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
bool AsksFor(TagKind kind, Tag& tag) {
  switch (kind) {
    case TagKind::kNull: tag = Tag::kNull; return true;
    case TagKind::kBool: tag = Tag::kBool; return true;
    case TagKind::kInt: tag = Tag::kInt; return true;
    case TagKind::kFloat: tag = Tag::kFloat; return true;
    case TagKind::kTimestamp: tag = Tag::kTimestamp; return true;
    default: return false;
  }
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

ScalarKinds::ScalarKinds(const Document& doc) : doc_(doc) {
  tags_.reserve(doc.tag_count());
  for (std::uint32_t t = 0; t < doc.tag_count(); ++t) tags_.push_back(KindOfTag(doc.TagText(t)));
}

Scalar ScalarKinds::Classify(std::uint32_t i) const {
  Scalar s;
  s.text = doc_.Value(i);
  s.plain = doc_.node(i).is(Node::kPlain);
  if (!doc_.node(i).is(Node::kTagged)) {
    if (s.plain) {
      s.r = ResolvePlain(s.text);
      s.kind = FromTag(s.r.tag);
    }
    return s;
  }
  s.tag = tags_[doc_.TagNumber(i)];
  s.tagged = s.tag != TagKind::kNonSpecific;
  Tag asked = Tag::kStr;
  switch (s.tag) {
    case TagKind::kNonSpecific:
    case TagKind::kStr:
      return s;
    case TagKind::kBinary:
      s.kind = ScalarKind::kBinary;
      return s;
    case TagKind::kMerge:
    case TagKind::kOther:
      s.kind = ScalarKind::kOther;
      return s;
    default:
      AsksFor(s.tag, asked);
      break;
  }
  // The other core scalar tags hold when the text, read as if plain,
  // resolves to that tag; a float also takes an integer, except one in base
  // 60, which has no value.
  s.r = ResolvePlain(s.text);
  if (s.r.tag == asked) {
    s.kind = FromTag(s.r.tag);
  } else if (asked == Tag::kFloat && s.r.tag == Tag::kInt && !s.r.sexagesimal) {
    s.kind = ScalarKind::kFloat;
  } else {
    s.kind = ScalarKind::kUnfit;
  }
  return s;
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
  if (!n.is(Node::kPlain)) return "!!str";
  return "!!" + std::string(TagName(ResolvePlain(doc_.Value(i)).tag));
}

}  // namespace platform::yaml
