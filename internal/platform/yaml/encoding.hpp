// UTF-8 and Base64: the byte-level forms under the YAML layer's texts. The
// one reading and the one writing of UTF-8 characters are here.
//
// The writer asks whether a text is well-formed UTF-8 and writes it as
// "!!binary" Base64 when it is not; the decoder turns "!!binary" text back
// into bytes. The `detail` helpers read one UTF-8 character at a byte offset
// and classify it as YAML does; the writer's style analysis and layout share
// them.
//
//   if (!yaml::IsValidUtf8(text)) out += yaml::EncodeBase64(text);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::yaml {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF). The empty text is.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// The Base64 form of `bytes` (standard alphabet, "=" padding, no line breaks).
[[nodiscard]] std::string EncodeBase64(std::string_view bytes);

// Decodes standard Base64 ("=" padding; line breaks ignored) into `out`,
// which it replaces; false when `text` is not Base64 (`out` then holds the
// bytes decoded before the fault).
[[nodiscard]] bool DecodeBase64(std::string_view text, std::string& out);

namespace detail {

// The byte at `i`, or 0 past the end: texts are read as if a NUL followed
// them, so that looking one or two bytes ahead needs no bounds test.
inline unsigned char ByteAt(std::string_view s, std::size_t i) {
  return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

// The length in bytes of the UTF-8 character that begins with `lead`; 0 for
// a byte that begins no character (a continuation byte or 0xF8 and above).
inline std::size_t CharLength(unsigned char lead) {
  if ((lead & 0x80) == 0x00) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The character of well-formed UTF-8 that begins at `i`: its code point,
// with `length` set to its length in bytes; `length` 0 when the bytes there
// are no such character (a stray continuation byte, a truncated character,
// an overlong form, a surrogate or a code point past U+10FFFF).
inline std::uint32_t DecodeUtf8At(std::string_view s, std::size_t i, std::size_t& length) {
  const unsigned char c = ByteAt(s, i);
  length = CharLength(c);
  if (length == 1) return c;
  if (length == 0 || s.size() - i < length) {
    length = 0;
    return 0;
  }
  std::uint32_t v = c & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char cc = ByteAt(s, i + k);
    if ((cc & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    v = (v << 6) | (cc & 0x3F);
  }
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[length] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) length = 0;
  return length == 0 ? 0 : v;
}

// Appends the UTF-8 form of code point `v` (at most U+10FFFF) to `s`.
inline void AppendUtf8(std::string& s, std::uint32_t v) {
  if (v <= 0x7F) {
    s += char(v);
  } else if (v <= 0x7FF) {
    s += char(0xC0 | (v >> 6));
    s += char(0x80 | (v & 0x3F));
  } else if (v <= 0xFFFF) {
    s += char(0xE0 | (v >> 12));
    s += char(0x80 | ((v >> 6) & 0x3F));
    s += char(0x80 | (v & 0x3F));
  } else {
    s += char(0xF0 | (v >> 18));
    s += char(0x80 | ((v >> 12) & 0x3F));
    s += char(0x80 | ((v >> 6) & 0x3F));
    s += char(0x80 | (v & 0x3F));
  }
}

// Line breaks: CR, LF, NEL (U+0085), LS (U+2028) and PS (U+2029).
inline bool IsBreakAt(std::string_view s, std::size_t i) {
  const unsigned char c = ByteAt(s, i);
  if (c == '\r' || c == '\n') return true;
  if (c == 0xC2 && ByteAt(s, i + 1) == 0x85) return true;
  return c == 0xE2 && ByteAt(s, i + 1) == 0x80 && (ByteAt(s, i + 2) == 0xA8 || ByteAt(s, i + 2) == 0xA9);
}

// The byte-order mark, U+FEFF.
inline bool IsBomAt(std::string_view s, std::size_t i) {
  return ByteAt(s, i) == 0xEF && ByteAt(s, i + 1) == 0xBB && ByteAt(s, i + 2) == 0xBF;
}

// Characters that may stand unescaped: LF, printable ASCII, the rest of the
// basic plane except surrogates, the byte-order mark, U+FFFE and U+FFFF, and
// every character beyond the basic plane (U+10000 to U+10FFFF, which is what
// a four-byte lead in valid UTF-8 begins). libyaml's emitter escapes the
// last group; YAML counts them printable and readers take them as they are.
inline bool IsPrintableAt(std::string_view s, std::size_t i) {
  const unsigned char c = ByteAt(s, i);
  const unsigned char c1 = ByteAt(s, i + 1);
  const unsigned char c2 = ByteAt(s, i + 2);
  return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c == 0xC2 && c1 >= 0xA0) || (c > 0xC2 && c < 0xED) ||
         (c == 0xED && c1 < 0xA0) || c == 0xEE ||
         (c == 0xEF && !(c1 == 0xBB && c2 == 0xBF) && !(c1 == 0xBF && (c2 == 0xBE || c2 == 0xBF))) ||
         (c >= 0xF0 && c <= 0xF4);
}

}  // namespace detail
}  // namespace platform::yaml
