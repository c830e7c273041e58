#include "internal/platform/yaml/tree_builder.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

namespace platform::yaml {

bool TreeBuilder::Refuse(const Mark* mark, std::string problem) {
  problem_ = std::make_unique<Finding>();
  problem_->kind = FindingKind::kRefusal;
  std::string text = "yaml: ";
  if (mark) {
    text += "line " + std::to_string(mark->line + 1) + ": ";
    // The column by the line index (the document's, when it keeps one;
    // a refusal is made once, so a new one costs nothing that matters).
    const std::size_t begin = BeginOf(*mark);
    const std::size_t column =
        doc_.lines() ? doc_.lines()->PositionOf(begin).column : LineIndex(source_).PositionOf(begin).column;
    problem_->at = Position{mark->line + 1, column};
  }
  text += problem;
  problem_->message = std::move(problem);
  err_ = Error(std::move(text));
  return false;
}

bool TreeBuilder::Scalar(std::string_view value, Mark mark, bool plain, const char* anchor, const char* tag) {
  std::uint32_t i = 0;
  if (!Add(NodeKind::kScalar, mark, anchor, tag, i)) return false;
  if (plain) doc_.SetFlag(i, Node::kPlain);
  if (value.empty()) return true;
  // The parser's marks may count characters rather than bytes, and quotes,
  // escapes and folding change the text, so a slice is used only after the
  // bytes compare equal; everything else is copied into the pool.
  for (std::size_t at : {mark.index, mark.index + 1}) {
    if (at <= source_.size() && source_.size() - at >= value.size() &&
        std::memcmp(source_.data() + at, value.data(), value.size()) == 0) {
      doc_.SetSlice(i, std::uint32_t(at), std::uint32_t(value.size()));
      return true;
    }
  }
  doc_.SetPooled(i, value);
  return true;
}

bool TreeBuilder::SliceAt(std::size_t offset, std::size_t length, Mark mark, bool plain) {
  std::uint32_t i = 0;
  if (!Add(NodeKind::kScalar, mark, nullptr, nullptr, i)) return false;
  if (plain) doc_.SetFlag(i, Node::kPlain);
  doc_.SetSlice(i, std::uint32_t(offset), std::uint32_t(length));
  return true;
}

bool TreeBuilder::Start(NodeKind kind, Mark mark, const char* anchor, const char* tag) {
  if (open_.size() >= kMaxDepth) return Refuse(&mark, "nesting exceeds " + std::to_string(kMaxDepth) + " levels");
  std::uint32_t i = 0;
  if (!Add(kind, mark, anchor, tag, i)) return false;
  open_.push_back({i, 0});
  return true;
}

void TreeBuilder::End() {
  Open o = open_.back();
  open_.pop_back();
  doc_.Close(o.node, o.children);
}

bool TreeBuilder::Alias(const char* anchor, Mark mark) {
  std::string name(anchor);
  auto it = anchors_.find(name);
  if (it == anchors_.end()) return Refuse(&mark, "unknown anchor '" + name + "' referenced");
  std::uint32_t i = 0;
  if (!Add(NodeKind::kAlias, mark, nullptr, nullptr, i)) return false;
  doc_.SetAlias(i, it->second.node, it->second.name);
  return true;
}

bool TreeBuilder::Add(NodeKind kind, Mark mark, const char* anchor, const char* tag, std::uint32_t& i) {
  if (doc_.full()) return Refuse(nullptr, "the document has too many nodes");
  i = doc_.Append(kind, mark.line + 1);
  if (positions_) {
    doc_.SetBegin(i, BeginOf(mark));
    if (next_end_ != kNoOffset) doc_.SetEnd(i, next_end_);
    next_begin_ = next_end_ = kNoOffset;
  }
  if (!open_.empty()) ++open_.back().children;
  if (anchor) {
    auto [it, added] = anchors_.try_emplace(std::string(anchor), Anchor{i, 0});
    if (added) {
      it->second.name = doc_.AddName(it->first);
    } else {
      // A later anchor of the same name takes over for the aliases after it.
      it->second.node = i;
    }
  }
  if (tag) {
    auto [it, added] = tag_ids_.try_emplace(std::string(tag), 0);
    if (added) it->second = doc_.AddTag(it->first);
    doc_.SetTag(i, it->second);
  }
  return true;
}

}  // namespace platform::yaml
