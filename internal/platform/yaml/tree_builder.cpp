#include "internal/platform/yaml/tree_builder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace platform::yaml {

bool TreeBuilder::Scalar(std::string_view value, Mark mark, bool plain, const char* anchor, const char* tag) {
  std::uint32_t i = 0;
  if (!Add(NodeKind::kScalar, mark, anchor, tag, i)) return false;
  Node& n = At(i);
  if (plain) Flag(n, Node::kPlain);
  n.b = std::uint32_t(value.size());
  if (value.empty()) return true;
  // The parser's marks may count characters rather than bytes, and quotes,
  // escapes and folding change the text, so a slice is used only after the
  // bytes compare equal; everything else is copied into the pool.
  std::string_view src = doc_.source_;
  for (std::size_t at : {mark.index, mark.index + 1}) {
    if (at <= src.size() && src.size() - at >= value.size() &&
        std::memcmp(src.data() + at, value.data(), value.size()) == 0) {
      n.a = std::uint32_t(at);
      return true;
    }
  }
  Flag(n, Node::kPooled);
  n.a = Pool(value);
  return true;
}

bool TreeBuilder::SliceAt(std::size_t offset, std::size_t length, Mark mark, bool plain) {
  std::uint32_t i = 0;
  if (!Add(NodeKind::kScalar, mark, nullptr, nullptr, i)) return false;
  Node& n = At(i);
  if (plain) Flag(n, Node::kPlain);
  n.a = std::uint32_t(offset);
  n.b = std::uint32_t(length);
  return true;
}

bool TreeBuilder::Start(NodeKind kind, Mark mark, const char* anchor, const char* tag) {
  if (open_.size() >= kMaxDepth) {
    err_ = Error("yaml: line " + std::to_string(mark.line + 1) + ": nesting exceeds " +
                 std::to_string(kMaxDepth) + " levels");
    return false;
  }
  std::uint32_t i = 0;
  if (!Add(kind, mark, anchor, tag, i)) return false;
  open_.push_back({i, 0});
  return true;
}

void TreeBuilder::End() {
  Open o = open_.back();
  open_.pop_back();
  Node& n = At(o.node);
  n.a = doc_.size_;
  n.b = o.children;
}

bool TreeBuilder::Alias(const char* anchor, Mark mark) {
  std::string name(anchor);
  auto it = anchors_.find(name);
  if (it == anchors_.end()) {
    err_ =
        Error("yaml: line " + std::to_string(mark.line + 1) + ": unknown anchor '" + name + "' referenced");
    return false;
  }
  std::uint32_t i = 0;
  if (!Add(NodeKind::kAlias, mark, nullptr, nullptr, i)) return false;
  At(i).a = it->second.node;
  At(i).b = it->second.name;
  return true;
}

bool TreeBuilder::Add(NodeKind kind, Mark mark, const char* anchor, const char* tag, std::uint32_t& i) {
  if (doc_.size_ == std::numeric_limits<std::uint32_t>::max()) {
    err_ = Error("yaml: the document has too many nodes");
    return false;
  }
  i = doc_.size_++;
  if ((i & Document::kChunkMask) == 0)
    doc_.chunks_.push_back(std::make_unique_for_overwrite<Node[]>(Document::kChunkMask + 1));
  Node& n = At(i);
  n = Node{};
  n.bits = std::uint32_t(kind) << Node::kLineBits;
  std::size_t line = mark.line + 1;
  if (line <= Node::kLineMask) {
    n.bits |= std::uint32_t(line);
  } else {
    Flag(n, Node::kFarLine);
    doc_.far_lines_.emplace_back(i, line);
  }
  if (!open_.empty()) ++open_.back().children;
  if (anchor) {
    auto [it, added] = anchors_.try_emplace(std::string(anchor), Anchor{i, 0});
    if (added) {
      it->second.name = std::uint32_t(doc_.names_.size());
      doc_.names_.push_back(it->first);
    } else {
      // A later anchor of the same name takes over for the aliases after it.
      it->second.node = i;
    }
  }
  if (tag) {
    auto [it, added] = tag_ids_.try_emplace(std::string(tag), std::uint32_t(doc_.tags_.size()));
    if (added) doc_.tags_.push_back(it->first);
    doc_.tagged_.emplace_back(i, it->second);
    Flag(n, Node::kTagged);
  }
  return true;
}

std::uint32_t TreeBuilder::Pool(std::string_view value) {
  if (doc_.pool_.empty() || doc_.pool_cap_ - doc_.pool_used_ < value.size()) {
    std::uint32_t base = doc_.pool_.empty() ? 0 : doc_.pool_base_.back() + doc_.pool_used_;
    std::size_t cap = std::max(Document::kPoolChunk, value.size());
    doc_.pool_.push_back(std::make_unique<char[]>(cap));
    doc_.pool_base_.push_back(base);
    doc_.pool_cap_ = std::uint32_t(cap);
    doc_.pool_used_ = 0;
  }
  std::memcpy(doc_.pool_.back().get() + doc_.pool_used_, value.data(), value.size());
  std::uint32_t at = doc_.pool_base_.back() + doc_.pool_used_;
  doc_.pool_used_ += std::uint32_t(value.size());
  return at;
}

}  // namespace platform::yaml
