#include "internal/platform/yaml/document.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::yaml {

namespace {

// The first chunk's room: a node for every two bytes of the source, which
// covers the writer's form (a line of several bytes holds one or two
// nodes); a denser text makes the first chunk grow.
std::size_t FirstRoom(std::size_t source_size, std::size_t full) {
  return std::min(full, source_size / 2 + 16);
}

}  // namespace

std::size_t Document::Line(std::uint32_t i) const {
  const Node& n = node(i);
  if (!n.is(Node::kFarLine)) return n.bits_ & Node::kLineMask;
  auto it = std::lower_bound(far_lines_.begin(), far_lines_.end(), std::make_pair(i, std::size_t(0)));
  return it->second;
}

std::string_view Document::Pooled(const Node& n) const {
  // Chunks are laid end to end in the global offset space; a text never
  // straddles two of them.
  std::size_t c =
      std::size_t(std::upper_bound(pool_base_.begin(), pool_base_.end(), n.a_) - pool_base_.begin()) - 1;
  return {pool_[c].get() + (n.a_ - pool_base_[c]), n.b_};
}

std::string_view Document::TagOf(std::uint32_t i) const { return tags_[TagNumber(i)]; }

std::uint32_t Document::TagNumber(std::uint32_t i) const {
  auto it = std::lower_bound(tagged_.begin(), tagged_.end(), std::make_pair(i, std::uint32_t(0)));
  return it->second;
}

std::uint32_t Document::Append(NodeKind kind, std::size_t line) {
  if (size_ >= room_) MakeRoom();
  const std::uint32_t i = size_;
  if (line <= Node::kLineMask) {
    Put(i, Node(0, 0, Bits(kind, line)));
  } else {
    Put(i, Node(0, 0, Bits(kind, 0) | Flag(Node::kFarLine)));
    far_lines_.emplace_back(i, line);
  }
  return i;
}

void Document::MakeRoom() {
  constexpr std::size_t kFull = std::size_t(kChunkMask) + 1;
  auto make = [](std::size_t nodes) {
    return Chunk(static_cast<Node*>(::operator new(nodes * sizeof(Node))));
  };
  if (chunks_.empty()) {
    room_ = FirstRoom(source_.size(), kFull);
    chunks_.push_back(make(room_));
  } else if (room_ < kFull) {
    // The first chunk was sized too small for this text: it grows, and its
    // nodes move with it (nothing refers to them while the tree is built).
    std::size_t grown = std::min(kFull, room_ * 2);
    Chunk c = make(grown);
    std::memcpy(static_cast<void*>(c.get()), chunks_[0].get(), size_ * sizeof(Node));
    chunks_[0] = std::move(c);
    room_ = grown;
  } else {
    chunks_.push_back(make(kFull));
    // The last node number stays out of reach, so that size_ never wraps.
    room_ = std::min<std::size_t>(room_ + kFull, kMaxNodes);
  }
  fast_room_ = lines_ ? 0 : room_;
}

void Document::KeepPositions(bool spans) {
  lines_ = std::make_unique<const LineIndex>(source_);
  keeps_spans_ = spans;
  fast_room_ = 0;
}

void Document::SetBegin(std::uint32_t i, std::size_t offset) {
  while ((std::size_t(i) >> kChunkBits) >= begins_.size()) AddBeginChunk();
  // Nodes between the last one begun and this one keep their zeroed begins.
  AddBegin(i, offset);
}

void Document::AddBeginChunk() { begins_.push_back(std::make_unique<std::uint32_t[]>(std::size_t{1} << kChunkBits)); }

void Document::SetEnd(std::uint32_t i, std::size_t offset) {
  if (ends_.size() <= i) ends_.resize(std::size_t(i) + 1, kNoEnd);
  ends_[i] = std::uint32_t(std::min(offset, source_.size()));
}

void Document::SetPooled(std::uint32_t i, std::string_view value) {
  if (pool_.empty() || pool_cap_ - pool_used_ < value.size()) {
    std::uint32_t base = pool_.empty() ? 0 : pool_base_.back() + pool_used_;
    std::size_t cap = std::max(kPoolChunk, value.size());
    pool_.push_back(std::make_unique<char[]>(cap));
    pool_base_.push_back(base);
    pool_cap_ = std::uint32_t(cap);
    pool_used_ = 0;
  }
  std::memcpy(pool_.back().get() + pool_used_, value.data(), value.size());
  SetSlice(i, pool_base_.back() + pool_used_, std::uint32_t(value.size()));
  SetFlag(i, Node::kPooled);
  pool_used_ += std::uint32_t(value.size());
}

std::uint32_t Document::AddName(std::string name) {
  names_.push_back(std::move(name));
  return std::uint32_t(names_.size() - 1);
}

std::uint32_t Document::AddTag(std::string tag) {
  tags_.push_back(std::move(tag));
  return std::uint32_t(tags_.size() - 1);
}

void Document::SetTag(std::uint32_t i, std::uint32_t tag) {
  tagged_.emplace_back(i, tag);
  SetFlag(i, Node::kTagged);
}

}  // namespace platform::yaml
