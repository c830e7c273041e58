#include "internal/platform/yaml/tree_builder.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

namespace platform::yaml {

namespace {

// The length of the line break that begins at byte i of `s`, 0 when none:
// LF, CR, NEL, LS and PS, as the parsers count lines (CR LF counts as two
// breaks of one byte, which gives the same columns).
std::size_t BreakAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == '\n' || c == '\r') return 1;
  if (c == 0xC2 && s.substr(i, 2) == "\xc2\x85") return 2;
  if (c == 0xE2 && (s.substr(i, 3) == "\xe2\x80\xa8" || s.substr(i, 3) == "\xe2\x80\xa9")) return 3;
  return 0;
}

}  // namespace

constexpr bool kLittle = std::endian::native == std::endian::little;

// The high bit of each byte of `w` that is `b`, the other bits clear.
std::uint64_t ByteFlags(std::uint64_t w, unsigned char b) {
  constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t x = w ^ (0x0101010101010101ULL * b);
  return ~(((x & kLows) + kLows) | x | kLows);
}

std::size_t TreeBuilder::ColumnOf(const Mark& mark) {
  if (next_column_ != kNoColumn) return std::exchange(next_column_, kNoColumn) + 1;
  const std::size_t to = std::min(mark.index, source_.size());
  if (to < counted_to_) {
    // Back before the last node: count again from the start of the text,
    // which only a front end that goes back would make anyone pay for.
    counted_to_ = 0;
    counted_column_ = 0;
    counted_line_ = 0;
  }
  // The column starts again after the last LF before the node (a byte no
  // other character contains), so only the bytes after it are counted.
  // A node on the line of the one before has no LF between them.
  const bool same_line = mark.line == counted_line_;
  counted_line_ = mark.line;
  if (counted_to_ < to && !same_line) {
    // Searched by hand: a libc search would be one more symbol for the
    // start-up's loader to bind. Eight bytes at a time, the last LF of a
    // word found from its bits.
    std::size_t k = to;
    while (k > counted_to_) {
      if (kLittle && k >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, source_.data() + k - 8, sizeof w);
        const std::uint64_t lf = ByteFlags(w, '\n');
        if (lf != 0) {
          const std::size_t at = k - 8 + std::size_t(63 - std::countl_zero(lf)) / 8;
          if (at >= counted_to_) {
            counted_to_ = at + 1;
            counted_column_ = 0;
          }
          break;
        }
        k -= 8;
        continue;
      }
      if (source_[k - 1] == '\n') {
        counted_to_ = k;
        counted_column_ = 0;
        break;
      }
      --k;
    }
  }
  while (counted_to_ < to) {
    // Up to eight ASCII bytes, none of them a CR, are as many characters.
    if (kLittle && source_.size() - counted_to_ >= 8) {
      const std::size_t n = std::min<std::size_t>(8, to - counted_to_);
      std::uint64_t w = 0;
      std::memcpy(&w, source_.data() + counted_to_, sizeof w);
      if (n < 8) w &= (std::uint64_t(1) << (8 * n)) - 1;  // the bytes from `to` on as NULs
      if ((w & 0x8080808080808080ULL) == 0 && ByteFlags(w, '\r') == 0) {
        counted_column_ += n;
        counted_to_ += n;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(source_[counted_to_]);
    if (c < 0x80 && c != '\r') {
      ++counted_column_;
      ++counted_to_;
      continue;
    }
    const std::size_t line_break = BreakAt(source_, counted_to_);
    if (line_break > 0) {
      counted_column_ = 0;
      counted_to_ += line_break;
      continue;
    }
    // A character begins where a byte is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(source_[counted_to_]) & 0xC0) != 0x80) ++counted_column_;
    ++counted_to_;
  }
  return counted_column_ + 1;
}

bool TreeBuilder::Refuse(const Mark* mark, std::string problem) {
  problem_ = std::make_unique<Finding>();
  problem_->kind = FindingKind::kRefusal;
  std::string text = "yaml: ";
  if (mark) {
    text += "line " + std::to_string(mark->line + 1) + ": ";
    problem_->at = Position{mark->line + 1, ColumnOf(*mark)};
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
  if (columns_) doc_.SetColumn(i, ColumnOf(mark));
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
