// YAML's character rules that the reader and the writer both apply, each in
// one place: the indicator characters (which decide where a plain text may
// start, and which texts the writer quotes), the escapes of double-quoted
// texts in both directions, and the core schema's tag prefix. UTF-8 itself
// is read and written by encoding.hpp.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::yaml::detail {

// The core schema's tags in their full form: the prefix, and the one tag
// the writer writes (for texts that are not UTF-8).
inline constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";
inline constexpr char kBinaryTag[] = "tag:yaml.org,2002:binary";

// Indicator characters, by what they do at the start of a plain text in
// block context: kIndicator ones cannot start it at all ("," "[" "]" "{"
// "}" "#" "&" "*" "!" "|" ">" "'" '"' "%" "@" "`"), kBeforeBlank ones ("-"
// "?" ":") cannot before a blank, a break or the end of the text.
// kFlowIndicator marks the five that also end a plain text in flow context.
inline constexpr unsigned char kIndicator = 1;
inline constexpr unsigned char kBeforeBlank = 2;
inline constexpr unsigned char kFlowIndicator = 4;

inline constexpr std::array<unsigned char, 256> kIndicators = [] {
  std::array<unsigned char, 256> t{};
  for (const unsigned char c : std::string_view(",[]{}")) t[c] = kIndicator | kFlowIndicator;
  for (const unsigned char c : std::string_view("#&*!|>'\"%@`")) t[c] = kIndicator;
  for (const unsigned char c : std::string_view("-?:")) t[c] = kBeforeBlank;
  return t;
}();

// True when a plain text may start with `c` followed by `next` in block
// context; `next_is_blank` says that `next` is a blank, a break or the end.
[[nodiscard]] inline bool MayStartPlain(unsigned char c, bool next_is_blank) {
  const unsigned char k = kIndicators[c];
  return (k & kIndicator) == 0 && !((k & kBeforeBlank) != 0 && next_is_blank);
}

// The escapes of double-quoted texts that stand for one character by a
// letter after the backslash. `written` marks the ones the writer uses for
// its character (as libyaml's emitter does); the reader takes them all.
struct LetterEscape {
  char letter;
  bool written;
  std::uint32_t value;
};
inline constexpr LetterEscape kLetterEscapes[] = {
    {'0', true, 0x00},    {'a', true, 0x07},    {'b', true, 0x08},     {'t', true, 0x09},
    {'n', true, 0x0A},    {'v', true, 0x0B},    {'f', true, 0x0C},     {'r', true, 0x0D},
    {'e', true, 0x1B},    {'"', true, 0x22},    {'\\', true, 0x5C},    {'N', true, 0x85},
    {'_', true, 0xA0},    {'L', true, 0x2028},  {'P', true, 0x2029},   {' ', false, 0x20},
    {'/', false, 0x2F},
};

// The letter the writer escapes character `value` with, or 0 when it
// writes the hexadecimal form (HexEscape).
[[nodiscard]] inline char EscapeLetter(std::uint32_t value) {
  for (const LetterEscape& e : kLetterEscapes)
    if (e.written && e.value == value) return e.letter;
  return 0;
}

// The character that the letter after a backslash stands for; false for a
// letter that is no such escape (a hexadecimal form's letter among them).
[[nodiscard]] inline bool UnescapeLetter(char letter, std::uint32_t& value) {
  for (const LetterEscape& e : kLetterEscapes) {
    if (e.letter == letter) {
      value = e.value;
      return true;
    }
  }
  return false;
}

// Hexadecimal escapes: "\x" and two digits, "\u" and four, "\U" and eight.
// The number of digits after `letter`, or 0 for another letter.
[[nodiscard]] inline int HexEscapeDigits(char letter) {
  switch (letter) {
    case 'x':
      return 2;
    case 'u':
      return 4;
    case 'U':
      return 8;
    default:
      return 0;
  }
}

// The shortest hexadecimal escape that holds `value`: its letter.
[[nodiscard]] inline char HexEscape(std::uint32_t value) {
  return value <= 0xFF ? 'x' : value <= 0xFFFF ? 'u' : 'U';
}

// The value of a hexadecimal digit, or -1.
[[nodiscard]] inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The characters an escape may not stand for: surrogates and values past
// the last code point.
[[nodiscard]] inline bool IsEscapable(std::uint32_t value) {
  return !(value >= 0xD800 && value <= 0xDFFF) && value <= 0x10FFFF;
}

}  // namespace platform::yaml::detail
