#include "internal/platform/yaml/block_scalars.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "internal/platform/yaml/characters.hpp"
#include "internal/platform/yaml/encoding.hpp"

namespace platform::yaml::detail {

namespace {

// The characters that end a run inside a plain text: a blank (which may
// lead to a comment) and ":" (which may be a mapping's value indicator).
constexpr auto kPlainStop = [] {
  std::array<bool, 256> t{};
  t[' '] = t[':'] = true;
  return t;
}();

// True when the line after the loaded one surely does not continue a plain
// text: fewer than indent + 1 blanks begin it, and then comes an ASCII
// character other than a break, or the end of the text. The line itself is
// checked when it is read.
bool NextLineIsShallower(const Cursor& c, std::size_t indent) {
  if (c.ending() != LineEnd::kLf) return false;
  const std::string_view t = c.text();
  std::size_t i = c.end() + 1;
  const std::size_t limit = i + indent + 1;
  while (i < t.size() && i < limit && t[i] == ' ') ++i;
  if (i == t.size()) return true;
  if (i == limit) return false;
  const unsigned char ch = static_cast<unsigned char>(t[i]);
  return ch != '\n' && ch < 0x80;
}

// The break that ends a line, as libyaml copies it into a scalar's text: a
// line feed, or the separator itself.
std::string_view BreakText(LineEnd e) {
  switch (e) {
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kLs:
      return "\xe2\x80\xa8";
    case LineEnd::kPs:
      return "\xe2\x80\xa9";
    case LineEnd::kText:
      break;
  }
  return {};
}

// The escape after a backslash at line[i] (i + 1 < line.size()): appends its
// character and returns the offset after it, or 0 for an escape libyaml
// refuses (unknown letter, bad digits, a surrogate or a value past U+10FFFF).
std::size_t Escape(std::string_view line, std::size_t i, std::string& out) {
  const char letter = line[i + 1];
  i += 2;
  std::uint32_t v = 0;
  if (UnescapeLetter(letter, v)) {
    AppendUtf8(out, v);
    return i;
  }
  const auto digits = std::size_t(HexEscapeDigits(letter));
  if (digits == 0 || line.size() - i < digits) return 0;
  for (std::size_t k = 0; k < digits; ++k) {
    const int d = HexDigit(line[i + k]);
    if (d < 0) return 0;
    v = (v << 4) + std::uint32_t(d);
  }
  if (!IsEscapable(v)) return 0;
  AppendUtf8(out, v);
  return i + digits;
}

// Skips blank lines (spaces only) after the loaded line, appending each one's
// break to `breaks`; the cursor stops at the first line with other content,
// or at the end. False when a line cannot be loaded.
bool SkipBlankLines(Cursor& c, std::string& breaks, bool& at_end) {
  at_end = false;
  for (;;) {
    c.Next();
    if (c.AtEnd()) {
      at_end = true;
      return true;
    }
    if (!c.Load()) return false;
    if (c.Indent() < c.Line().size()) return true;
    if (c.ending() == LineEnd::kText) {
      // Spaces and then the end of the text: no break.
      at_end = true;
      return true;
    }
    breaks += BreakText(c.ending());
  }
}

// libyaml's folding of a line break inside a flow or plain scalar: a single
// line feed becomes a space, a line feed followed by empty lines becomes
// their breaks, and a separator is kept along with what follows it.
void Fold(std::string& s, LineEnd first, const std::string& trailing) {
  if (first == LineEnd::kLf) {
    if (trailing.empty())
      s += ' ';
    else
      s += trailing;
  } else {
    s += BreakText(first);
    s += trailing;
  }
}

}  // namespace

bool ReadPlain(Cursor& c, std::size_t at, std::size_t indent, std::string& scratch, std::string_view& value) {
  const std::string_view text = c.text();
  bool multiline = false;
  std::string breaks;
  for (std::size_t from = at;;) {
    // One line's part: up to a comment or the end of the line, without the
    // blanks before either.
    const std::size_t end = c.end();
    std::size_t i = from;
    std::size_t last = 0;
    bool comment = false;
    for (;;) {
      while (i < end && !kPlainStop[static_cast<unsigned char>(text[i])]) ++i;
      if (i == end) {
        last = i;
        break;
      }
      if (text[i] == ':') {
        // ": " would make the text before it a key, which a value cannot be.
        if (i + 1 == end || text[i + 1] == ' ') return false;
        ++i;
        continue;
      }
      last = i;
      while (i < end && text[i] == ' ') ++i;
      if (i == end) break;
      if (text[i] == '#') {
        comment = true;
        break;
      }
    }
    if (!c.EndsPlainly()) return false;
    if (!multiline) {
      value = text.substr(from, last - from);
    } else {
      scratch.append(text.data() + from, last - from);
    }
    if (comment) {
      c.Next();
      break;
    }
    // The next line with content continues the text when it is indented
    // deeper than the collection and is not a comment.
    if (NextLineIsShallower(c, indent)) {
      c.Next();
      break;
    }
    breaks.clear();
    bool at_end = false;
    if (!SkipBlankLines(c, breaks, at_end)) return false;
    // Separators between the lines of a plain text are left to libyaml.
    if (breaks.find_first_not_of('\n') != std::string::npos) return false;
    if (at_end) break;
    const std::size_t col = c.Indent();
    if (col < indent + 1 || text[c.start() + col] == '#') break;
    if (!multiline) {
      scratch.assign(value);
      multiline = true;
    }
    Fold(scratch, LineEnd::kLf, breaks);
    from = c.start() + col;
  }
  if (multiline) value = scratch;
  return true;
}

bool ReadQuoted(Cursor& c, std::size_t at, std::string& scratch, std::string_view& value) {
  const std::string_view text = c.text();
  const char quote = text[at];
  const bool single = quote == '\'';
  // The text stays a slice of the source until something changes it.
  bool built = false;
  const std::size_t first = at + 1;
  std::size_t i = first;
  auto build = [&](std::size_t upto) {
    if (!built) {
      scratch.assign(text.data() + first, upto - first);
      built = true;
    }
  };
  std::string trailing;
  for (;;) {
    const std::size_t end = c.end();
    // The characters of one line up to its end or the closing quote.
    while (i < end) {
      const char ch = text[i];
      if (ch == quote) {
        if (single && i + 1 < end && text[i + 1] == '\'') {
          build(i);
          scratch += '\'';
          i += 2;
          continue;
        }
        // The closing quote: only blanks or a comment may follow it.
        if (!RestIsBlank(c.Line(), i + 1 - c.start()) || !c.EndsPlainly()) return false;
        value = built ? std::string_view(scratch) : text.substr(first, i - first);
        c.Next();
        return true;
      }
      if (ch == '\\' && !single) {
        // A backslash before the break (an escaped line break) is left to libyaml.
        if (i + 1 == end) return false;
        build(i);
        const std::size_t after = Escape(text.substr(0, end), i, scratch);
        if (after == 0) return false;
        i = after;
        continue;
      }
      if (ch == ' ') {
        std::size_t j = i;
        while (j < end && text[j] == ' ') ++j;
        if (j == end) {
          // Blanks before a break are dropped.
          build(i);
          i = j;
          break;
        }
        if (built) scratch.append(text.data() + i, j - i);
        i = j;
        continue;
      }
      if (built) scratch += ch;
      ++i;
    }
    // A line break inside the scalar: fold it with the empty lines after it.
    if (c.ending() == LineEnd::kText) return false;
    build(i);
    const LineEnd first_break = c.ending();
    trailing.clear();
    bool at_end = false;
    if (!SkipBlankLines(c, trailing, at_end)) return false;
    if (at_end) return false;
    if (IsDocumentMarker(c.Line())) return false;
    Fold(scratch, first_break, trailing);
    i = c.start() + c.Indent();
  }
}

bool ReadLiteral(Cursor& c, std::size_t at, std::size_t indent, std::string& scratch,
                 std::string_view& value) {
  const std::string_view line = c.Line();
  std::size_t i = at + 1 - c.start();
  int chomping = 0;  // -1 strip, 0 clip, +1 keep
  std::size_t increment = 0;
  auto chomp = [&] {
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
      chomping = line[i] == '+' ? 1 : -1;
      ++i;
      return true;
    }
    return false;
  };
  auto digit = [&] {
    if (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      if (line[i] == '0') return false;
      increment = std::size_t(line[i] - '0');
      ++i;
    }
    return true;
  };
  if (chomp()) {
    if (!digit()) return false;
  } else {
    if (!digit()) return false;
    chomp();
  }
  if (!RestIsBlank(line, i) || c.ending() != LineEnd::kLf) return false;
  c.Next();

  // libyaml's indentation: the one given, or that of the first line with
  // content (or the deepest empty line before it), but at least one column
  // deeper than the collection.
  std::size_t width = increment != 0 ? indent + increment : 0;
  const std::string_view text = c.text();
  scratch.clear();
  std::string trailing;
  LineEnd leading = LineEnd::kText;  // the break of the last content line
  std::size_t col = 0;               // where the current line's content starts
  bool at_end = false;
  // Empty lines (no more than `width` spaces before their break), each
  // break kept in `trailing`; stops at a line with content or the end.
  auto breaks = [&]() -> bool {
    std::size_t deepest = 0;
    for (;;) {
      if (c.AtEnd()) {
        at_end = true;
        break;
      }
      if (!c.Load()) return false;
      const std::size_t spaces = c.Indent();
      col = width == 0 ? spaces : std::min(spaces, width);
      deepest = std::max(deepest, col);
      if (col < c.Line().size()) break;
      if (c.ending() == LineEnd::kText) {
        at_end = true;
        break;
      }
      trailing += BreakText(c.ending());
      c.Next();
    }
    if (width == 0) width = std::max({deepest, indent + 1, std::size_t(1)});
    return true;
  };
  if (!breaks()) return false;
  while (!at_end && col == width) {
    scratch += BreakText(leading);
    scratch += trailing;
    trailing.clear();
    scratch.append(text.data() + c.start() + col, c.end() - c.start() - col);
    leading = c.ending();
    if (leading == LineEnd::kText) {
      c.Next();
      at_end = true;
      break;
    }
    c.Next();
    if (!breaks()) return false;
  }
  if (chomping != -1) scratch += BreakText(leading);
  if (chomping == 1) scratch += trailing;
  value = scratch;
  return true;
}

}  // namespace platform::yaml::detail
