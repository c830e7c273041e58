#include "internal/platform/yaml/line_index.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace platform::yaml {

namespace {

constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t Word(const char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// True when byte `b` may begin a line break: LF, CR, or a byte beyond ASCII
// (NEL, LS and PS begin with one).
bool MayBeginBreak(char b) {
  const auto c = static_cast<unsigned char>(b);
  return c == '\n' || c == '\r' || c >= 0x80;
}

// The high bit of the zero bytes of `x` (and perhaps of bytes above one).
std::uint64_t ZeroBytes(std::uint64_t x) { return (x - kOnes) & ~x & kHighBits; }

// The high bit of each byte of `w` that may begin a line break: one with
// its high bit set, or one equal to LF or CR (a zero byte of w ^ LF or of
// w ^ CR). The lowest flag is exact (a borrow only reaches the bytes above
// a zero byte), which is the one a search needs.
std::uint64_t BreakFlags(std::uint64_t w) {
  return (w & kHighBits) | ZeroBytes(w ^ ('\n' * kOnes)) | ZeroBytes(w ^ ('\r' * kOnes));
}

// The first byte at or after i that may begin a line break, or n.
std::size_t NextBreakCandidate(const char* p, std::size_t i, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; n - i >= 8; i += 8)
      if (const std::uint64_t flags = BreakFlags(Word(p + i)); flags != 0)
        return i + std::size_t(std::countr_zero(flags)) / 8;
  }
  while (i < n && !MayBeginBreak(p[i])) ++i;
  return i;
}

}  // namespace

std::size_t LineBreakAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  const auto c = static_cast<unsigned char>(text[i]);
  if (c == '\n') return 1;
  if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
  if (c == 0xC2) return text.substr(i, 2) == "\xc2\x85" ? 2 : 0;
  if (c == 0xE2) {
    const std::string_view three = text.substr(i, 3);
    return three == "\xe2\x80\xa8" || three == "\xe2\x80\xa9" ? 3 : 0;
  }
  return 0;
}

void LineIndex::FindPlainness() const {
  const std::size_t n = text_.size();
  const char* const p = text_.data();
  // Bytes beyond ASCII by OR-ing the text's words together (a loop the
  // compiler turns into vector instructions), a block at a time so that a
  // text that is not plain stops soon; CR by the C library's search.
  constexpr std::size_t kBlock = 4096;
  bool plain = true;
  for (std::size_t i = 0; plain && i < n; i += kBlock) {
    const std::size_t m = std::min(kBlock, n - i);
    std::uint64_t bits = 0;
    std::size_t k = 0;
    for (; m - k >= 8; k += 8) bits |= Word(p + i + k);
    for (; k < m; ++k) bits |= static_cast<unsigned char>(p[i + k]);
    plain = (bits & kHighBits) == 0;
  }
  plain = plain && std::memchr(p, '\r', n) == nullptr;
  plain_ = plain ? Plainness::kPlain : Plainness::kOther;
}

void LineIndex::ScanTo(std::size_t offset, std::size_t lines) const {
  const std::size_t n = text_.size();
  const char* const p = text_.data();
  // Lines already found (as a reader gave them) need no look over the text.
  if (scanned_ >= n || starts_.back() > offset || starts_.size() >= lines) return;
  if (Plain()) {
    // Every break is a LF.
    while (scanned_ < n && starts_.back() <= offset && starts_.size() < lines) {
      const void* lf = std::memchr(p + scanned_, '\n', n - scanned_);
      if (lf == nullptr) {
        scanned_ = n;
        break;
      }
      scanned_ = std::size_t(static_cast<const char*>(lf) - p) + 1;
      starts_.push_back(std::uint32_t(scanned_));
    }
    return;
  }
  while (scanned_ < n && starts_.back() <= offset && starts_.size() < lines) {
    const std::size_t i = NextBreakCandidate(p, scanned_, n);
    if (i == n) {
      scanned_ = n;
      break;
    }
    const std::size_t width = LineBreakAt(text_, i);
    scanned_ = i + (width == 0 ? 1 : width);
    if (width != 0) starts_.push_back(std::uint32_t(scanned_));
  }
}

void LineIndex::NoteLineAfterGap(std::size_t k, std::size_t start) const {
  if (start > text_.size() || scanned_ > start) return;
  ScanTo(start, k);
  if (k == starts_.size() && scanned_ <= start && starts_.back() < start) {
    starts_.push_back(std::uint32_t(start));
    scanned_ = start;
  }
}

std::size_t LineIndex::LineHolding(std::size_t offset) const {
  const auto holds = [&](std::size_t k) {
    return starts_[k] <= offset && (k + 1 == starts_.size() || offset < starts_[k + 1]);
  };
  if (last_ < starts_.size() && holds(last_)) return last_;
  if (last_ + 1 < starts_.size() && holds(last_ + 1)) return ++last_;
  last_ = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
  return last_;
}

std::size_t LineIndex::Characters(std::size_t from, std::size_t to) const {
  // Every byte a character, and no byte-order mark, in a text known to be
  // plain; a text not yet looked over is counted as any, which gives the
  // same, so that a question about one place needs no look over all of it.
  if (plain_ == Plainness::kPlain) return to - from;
  if (from == 0 && text_.starts_with(kByteOrderMark)) from = std::min(to, kByteOrderMark.size());
  std::size_t n = 0;
  std::size_t i = from;
  // Eight ASCII bytes are eight characters.
  while (to - i >= 8 && (Word(text_.data() + i) & kHighBits) == 0) {
    n += 8;
    i += 8;
  }
  for (; i < to; ++i) n += IsContinuation(text_[i]) ? 0 : 1;
  return n;
}

std::size_t LineIndex::LineEnd(std::size_t k) const {
  ScanTo(starts_[k], k + 2);
  if (k + 1 == starts_.size()) return text_.size();
  // The break that ends at the next line's start: CR LF or NEL (two
  // bytes), LS or PS (three), LF or a lone CR (one).
  const std::size_t next = starts_[k + 1];
  for (const std::size_t width : {std::size_t{2}, std::size_t{3}, std::size_t{1}})
    if (next - starts_[k] >= width && LineBreakAt(text_, next - width) == width) return next - width;
  return next;
}

Position LineIndex::PositionOfAny(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  if (starts_.back() <= offset && scanned_ < text_.size()) ScanTo(offset, ~std::size_t(0));
  const std::size_t k = LineHolding(offset);
  // An offset inside the line's break (a CR LF, NEL, LS or PS is more than
  // one byte) stands where the break begins, just past the line's last
  // character: a column the line has.
  if (k + 1 < starts_.size() && offset + 3 > starts_[k + 1]) offset = std::min(offset, LineEnd(k));
  // Counted on from the last place asked for when it is before this one on
  // the same line, as a key's value is asked for after its key.
  const bool on = k == counted_line_ && counted_to_ <= offset;
  const std::size_t chars = on ? counted_ + Characters(counted_to_, offset) : Characters(starts_[k], offset);
  counted_line_ = k;
  counted_to_ = offset;
  counted_ = chars;
  return Position{k + 1, chars + 1};
}

std::size_t LineIndex::OffsetOf(Position at) const {
  if (at.line == 0) return 0;
  ScanTo(text_.size(), at.line);
  if (at.line > starts_.size()) return text_.size();
  const std::size_t k = at.line - 1;
  const std::size_t end = LineEnd(k);
  std::size_t i = starts_[k];
  if (i == 0 && text_.starts_with(kByteOrderMark)) i = kByteOrderMark.size();
  // Past `column - 1` characters: to the first byte of the next one.
  for (std::size_t chars = 1; i < end && chars < at.column; ++chars) {
    ++i;
    while (i < end && IsContinuation(text_[i])) ++i;
  }
  return i;
}

std::string_view LineIndex::Line(std::size_t line) const {
  if (line == 0) return {};
  ScanTo(text_.size(), line);
  if (line > starts_.size()) return {};
  return text_.substr(starts_[line - 1], LineEnd(line - 1) - starts_[line - 1]);
}

std::size_t LineIndex::line_count() const {
  ScanTo(text_.size(), ~std::size_t(0));
  return starts_.size();
}

}  // namespace platform::yaml
