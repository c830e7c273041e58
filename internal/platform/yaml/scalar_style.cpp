#include "internal/platform/yaml/scalar_style.hpp"

#include "internal/platform/yaml/characters.hpp"
#include "internal/platform/yaml/encoding.hpp"

namespace platform::yaml::detail {
namespace {

// What a scalar's text allows in block context.
struct Analysis {
  bool multiline = false;
  bool plain_allowed = true;
  bool single_quoted_allowed = true;
  bool block_allowed = true;
};

// True for a blank, a line break, a NUL byte or the end of the text at `i`.
bool IsBlankzAt(std::string_view s, std::size_t i) {
  const unsigned char c = ByteAt(s, i);
  if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0;
  return IsBreakAt(s, i);
}

// libyaml's emitter's scalar analysis, in one pass over the characters.
// What Analyze() notes of a text in one pass, character by character.
struct TextShape {
  bool block_indicators = false;
  bool line_breaks = false;
  bool special_characters = false;
  bool leading_space = false, leading_break = false, trailing_space = false, trailing_break = false;
  bool break_space = false, space_break = false;
  bool previous_space = false, previous_break = false;
  bool preceded_by_whitespace = true;

  // The ASCII character c at s[i]: a break, a character outside printable
  // ASCII, or an indicator where it would end a plain text. Indicators are
  // all ASCII; "followed by whitespace" looks at the next character, or
  // the end of the text.
  bool Ascii(std::string_view s, std::size_t i, unsigned char c) {
    if (!(c == '\n' || (c >= 0x20 && c <= 0x7E))) special_characters = true;
    if (i == 0) {
      if (!MayStartPlain(c, IsBlankzAt(s, 1))) block_indicators = true;
    } else if (c == ':') {
      if (IsBlankzAt(s, i + 1)) block_indicators = true;
    } else if (c == '#') {
      if (preceded_by_whitespace) block_indicators = true;
    }
    return c == '\n' || c == '\r';
  }

  // The blanks and breaks around the character c (a break with `is_break`)
  // of w bytes at byte i of a text of n bytes.
  void Spacing(unsigned char c, bool is_break, std::size_t i, std::size_t w, std::size_t n) {
    if (is_break) line_breaks = true;
    if (c == ' ') {
      if (i == 0) leading_space = true;
      if (i + w == n) trailing_space = true;
      if (previous_break) break_space = true;
      previous_space = true;
      previous_break = false;
    } else if (is_break) {
      if (i == 0) leading_break = true;
      if (i + w == n) trailing_break = true;
      if (previous_space) space_break = true;
      previous_space = false;
      previous_break = true;
    } else {
      previous_space = false;
      previous_break = false;
    }
    preceded_by_whitespace = c == ' ' || c == '\t' || c == 0 || is_break;
  }

  // The styles a text of this shape allows.
  [[nodiscard]] Analysis Styles() const {
    Analysis a;
    a.multiline = line_breaks;
    if (leading_space || leading_break || trailing_space || trailing_break) a.plain_allowed = false;
    if (trailing_space) a.block_allowed = false;
    if (break_space) a.plain_allowed = a.single_quoted_allowed = false;
    if (space_break || special_characters) a.plain_allowed = a.single_quoted_allowed = a.block_allowed = false;
    if (line_breaks || block_indicators) a.plain_allowed = false;
    return a;
  }
};

Analysis Analyze(std::string_view s) {
  if (s.empty()) {
    Analysis a;
    a.block_allowed = false;
    return a;
  }
  TextShape shape;
  shape.block_indicators = s.starts_with("---") || s.starts_with("...");
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = ByteAt(s, i);
    std::size_t w = 1;
    bool is_break = false;
    if (c < 0x80) {
      is_break = shape.Ascii(s, i, c);
    } else {
      w = CharLength(c);
      if (w == 0) w = 1;
      is_break = IsBreakAt(s, i);
      if (!IsPrintableAt(s, i)) shape.special_characters = true;
    }
    shape.Spacing(c, is_break, i, w, n);
    i += w;
  }
  return shape.Styles();
}

}  // namespace

ScalarStyle AnalyzedStyle(std::string_view text, ScalarRole role) {
  Style style = Style::kPlain;
  if (role == ScalarRole::kText) {
    if (!IsValidUtf8(text)) return {.binary = true};
    if (text.find('\n') != std::string_view::npos)
      style = Style::kLiteral;
    else if (PlainReadsAsNonText(text))
      style = Style::kDouble;
  }
  // The emitter's fallbacks from the style asked for: a simple key stays on
  // one line, an empty one takes quotes, and a style the text does not allow
  // gives way to the next that may hold it.
  const bool simple_key = role == ScalarRole::kKey;
  const Analysis a = Analyze(text);
  if (simple_key && a.multiline) style = Style::kDouble;
  if (style == Style::kPlain && (!a.plain_allowed || (text.empty() && simple_key))) style = Style::kSingle;
  if (style == Style::kSingle && !a.single_quoted_allowed) style = Style::kDouble;
  if (style == Style::kLiteral && (!a.block_allowed || simple_key)) style = Style::kDouble;
  return {style};
}

}  // namespace platform::yaml::detail
