// Scalar style analysis: the one place that decides in which style the writer
// writes a scalar (plain, single-quoted, double-quoted or literal block).
//
// The style asked for follows from what the scalar is (a key, a text value or
// a word such as a number); the analysis then falls back, by the rules of
// libyaml's emitter at its default settings, from a style that would be
// misread or cannot hold the text: plain to single quotes, single quotes or
// a literal block to double quotes. Most keys and values are quiet texts
// (a letter, digit, "/" or "_" first, printable ASCII without blanks,
// indicators or quotes after), which every style holds as they are; those are
// decided without the analysis and written whole.
//
//   const detail::ScalarStyle s = detail::ChooseStyle(text, detail::ScalarRole::kText);
//   if (s.whole) { /* write `text` as it is, in quotes if s.style asks */ }
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "internal/platform/yaml/resolve.hpp"

namespace platform::yaml::detail {

// One byte wide: a ScalarStyle then packs into a register, which the writer
// reads for every key and value.
enum class Style : unsigned char { kPlain, kSingle, kDouble, kLiteral };

// What a scalar is in the record, which decides the style asked for.
enum class ScalarRole {
  // A mapping key: asked for plain and written as a simple key, on one line
  // and never broken.
  kKey,
  // A text value: asked for a literal block when it holds a line feed, for
  // double quotes when plain it would read back as something other than
  // text, and for plain otherwise.
  kText,
  // A number, a truth value, "null" or a Base64 form: asked for plain.
  kWord,
};

struct ScalarStyle {
  // The style the scalar is written in.
  Style style = Style::kPlain;
  // True when nothing in the text is escaped, doubled or broken: it is
  // written as it is, inside its quotes when `style` is quoted.
  bool whole = false;
  // kText only: the text is not well-formed UTF-8, and what is written is
  // the tag "!!binary" and the text's Base64 form as a kWord; `style` and
  // `whole` are then left at their defaults.
  bool binary = false;

  bool operator==(const ScalarStyle&) const = default;
};

// The style of `text` in `role` by the full analysis, without the quiet-text
// shortcut. ChooseStyle gives the same style, and for quiet texts sooner.
[[nodiscard]] ScalarStyle AnalyzedStyle(std::string_view text, ScalarRole role);

// ASCII characters that change nothing in the analysis wherever they stand
// after the first: printable, not blank, and neither an indicator (":", "#")
// nor a character that quotes would escape or double.
inline constexpr std::array<bool, 256> kQuiet = [] {
  std::array<bool, 256> quiet{};
  for (int c = 0x21; c <= 0x7E; ++c) quiet[c] = c != ':' && c != '#' && c != '"' && c != '\\' && c != '\'';
  return quiet;
}();

// Sixteen bytes of a text, for judging them together.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

// True when all sixteen bytes of `b` are quiet (kQuiet), judged together:
// each comparison sets the lanes it finds, and any lane set is a byte that is
// not quiet.
inline bool AllQuiet(Bytes16 b) {
  const auto loud = (b < 0x21) | (b > 0x7E) | (b == ':') | (b == '#') | (b == '"') | (b == '\\') | (b == '\'');
  std::uint64_t halves[2];
  std::memcpy(halves, &loud, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// True for a text that every style may hold as it is and that no reader
// misreads plain as anything but a scalar: a letter, digit, "/" or "_"
// first, quiet characters after. A text of sixteen bytes or more is judged
// sixteen at a time, the last sixteen overlapping those before; a shorter
// one byte by byte.
inline bool IsQuiet(std::string_view s) {
  if (s.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(s[0]);
  const bool alnum = (first >= '0' && first <= '9') || ((first | 0x20) >= 'a' && (first | 0x20) <= 'z');
  if (!alnum && first != '/' && first != '_') return false;
  if (s.size() < sizeof(Bytes16)) {
    for (const char c : s)
      if (!kQuiet[static_cast<unsigned char>(c)]) return false;
    return true;
  }
  Bytes16 b;
  for (std::size_t i = 0; i + sizeof b < s.size(); i += sizeof b) {
    std::memcpy(&b, s.data() + i, sizeof b);
    if (!AllQuiet(b)) return false;
  }
  std::memcpy(&b, s.data() + s.size() - sizeof b, sizeof b);
  return AllQuiet(b);
}

// True for a key made of quiet characters and single blanks between them
// ("update interval", "Mount Points"). A simple key never breaks, so such a
// key is written plain as it is, like a quiet one.
inline bool IsQuietKey(std::string_view s) {
  if (s.empty() || s.back() == ' ' || !IsQuiet(s.substr(0, 1))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ') {
      if (s[i - 1] == ' ') return false;
    } else if (!kQuiet[c]) {
      return false;
    }
  }
  return true;
}

// The style `text` is written in as a `role`. Inline so that the writer
// decides its quiet keys and values without a call.
[[nodiscard]] inline ScalarStyle ChooseStyle(std::string_view text, ScalarRole role) {
  switch (role) {
    case ScalarRole::kKey:
      if (IsQuietKey(text)) return {Style::kPlain, true};
      break;
    case ScalarRole::kText:
      // Quiet texts are ASCII on one line: valid UTF-8 and no literal block;
      // only what plain would read as decides.
      if (IsQuiet(text)) return {PlainReadsAsNonText(text) ? Style::kDouble : Style::kPlain, true};
      break;
    case ScalarRole::kWord:
      if (IsQuiet(text)) return {Style::kPlain, true};
      break;
  }
  return AnalyzedStyle(text, role);
}

}  // namespace platform::yaml::detail
