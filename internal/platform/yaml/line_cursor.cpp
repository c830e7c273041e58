#include "internal/platform/yaml/line_cursor.hpp"

#include <array>
#include <bit>
#include <cstring>

#include "internal/platform/yaml/encoding.hpp"

namespace platform::yaml::detail {

namespace {

// Bytes a line may hold as they are: printable ASCII. Everything else is a
// line feed, the first byte of a longer character, or refused.
constexpr auto kPrintable = [] {
  std::array<bool, 256> t{};
  for (int c = 0x20; c <= 0x7E; ++c) t[c] = true;
  return t;
}();

}  // namespace

std::size_t Cursor::Indent() const {
  std::size_t i = start_;
  while (i < end_ && text_[i] == ' ') ++i;
  return i - start_;
}

const unsigned char* SkipPrintable(const unsigned char* p, const unsigned char* end) {
  // Eight bytes at a time: a byte below 0x20 or at 0x7F or above sets its
  // high bit in `flagged`. A borrow or carry between bytes only arises next
  // to a byte that is flagged already, so the lowest flag (the first byte,
  // read as little-endian) is exact.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    const std::uint64_t flagged = ((w - 0x20 * kOnes) | (w + kOnes) | w) & kHigh;
    if (flagged != 0) return p + std::countr_zero(flagged) / 8;
    p += 8;
  }
  while (p < end && kPrintable[*p]) ++p;
  return p;
}

bool Cursor::Load() {
  if (loaded_ == start_) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
  const std::size_t n = text_.size();
  std::size_t i = start_;
  for (;;) {
    i = std::size_t(SkipPrintable(p + i, p + n) - p);
    if (i == n) {
      end_ = n;
      ending_ = LineEnd::kText;
      break;
    }
    const unsigned char c = p[i];
    if (c == '\n') {
      end_ = i;
      ending_ = LineEnd::kLf;
      break;
    }
    if (c < 0x80) return false;  // controls, tab, CR, DEL
    std::size_t length = 0;
    const std::uint32_t v = DecodeUtf8At(text_, i, length);
    if (length == 0) return false;  // not UTF-8
    // Of the characters beyond ASCII: U+0080..U+009F (NEL among them), the
    // byte-order mark, U+FFFE and U+FFFF are not printable; the line and
    // paragraph separators end the line.
    if (v <= 0x9F || v == 0xFEFF || v == 0xFFFE || v == 0xFFFF) return false;
    if (v == 0x2028 || v == 0x2029) {
      end_ = i;
      ending_ = v == 0x2028 ? LineEnd::kLs : LineEnd::kPs;
      break;
    }
    i += length;
  }
  loaded_ = start_;
  return true;
}

void Cursor::Next() {
  switch (ending_) {
    case LineEnd::kText:
      start_ = text_.size();
      return;
    case LineEnd::kLf:
      start_ = end_ + 1;
      break;
    case LineEnd::kLs:
    case LineEnd::kPs:
      start_ = end_ + 3;
      break;
  }
  ++line_;
}

bool RestIsBlank(std::string_view line, std::size_t i) {
  const std::size_t from = i;
  while (i < line.size() && line[i] == ' ') ++i;
  return i == line.size() || (line[i] == '#' && i > from);
}

}  // namespace platform::yaml::detail
