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

// The reading of one quoted scalar (ReadQuoted), line by line: its text
// stays a slice of the source until a doubled quote, an escape or a fold
// changes it, and is from then on built in `scratch`.
class QuotedReader {
 public:
  QuotedReader(Cursor& c, std::size_t at, std::string& scratch)
      : c_(c), text_(c.text()), quote_(text_[at]), first_(at + 1), i_(at + 1), scratch_(scratch) {}

  bool Read(std::string_view& value) {
    for (;;) {
      switch (ReadLine()) {
        case Step::kClosed:
          value = built_ ? std::string_view(scratch_) : text_.substr(first_, i_ - first_);
          c_.Next();
          return true;
        case Step::kDecline:
          return false;
        case Step::kBreak:
          break;
      }
      if (!FoldBreak()) return false;
    }
  }

 private:
  enum class Step { kClosed, kBreak, kDecline };

  bool single() const { return quote_ == '\''; }

  // The characters of the current line from i_ to its end (kBreak) or to
  // the closing quote, which i_ is then left at (kClosed).
  Step ReadLine() {
    const std::size_t end = c_.end();
    while (i_ < end) {
      const char ch = text_[i_];
      if (ch == quote_) {
        if (single() && i_ + 1 < end && text_[i_ + 1] == '\'') {
          Build(i_);
          scratch_ += '\'';
          i_ += 2;
          continue;
        }
        // The closing quote: only blanks or a comment may follow it.
        return RestIsBlank(c_.Line(), i_ + 1 - c_.start()) && c_.EndsPlainly() ? Step::kClosed : Step::kDecline;
      }
      if (ch == '\\' && !single()) {
        if (!Escaped(end)) return Step::kDecline;
        continue;
      }
      if (ch == ' ') {
        if (BlanksToTheEnd(end)) return Step::kBreak;
        continue;
      }
      if (built_) scratch_ += ch;
      ++i_;
    }
    return Step::kBreak;
  }

  // The escape at i_, on a line that ends at `end`; false for one libyaml
  // refuses and for an escaped line break, which is left to libyaml.
  bool Escaped(std::size_t end) {
    if (i_ + 1 == end) return false;
    Build(i_);
    const std::size_t after = Escape(text_.substr(0, end), i_, scratch_);
    if (after == 0) return false;
    i_ = after;
    return true;
  }

  // The blanks at i_: true when they run to the line's end, before a break
  // that drops them; otherwise they are part of the text.
  bool BlanksToTheEnd(std::size_t end) {
    std::size_t j = i_;
    while (j < end && text_[j] == ' ') ++j;
    if (j == end) {
      Build(i_);
      i_ = j;
      return true;
    }
    if (built_) scratch_.append(text_.data() + i_, j - i_);
    i_ = j;
    return false;
  }

  // A line break inside the scalar, folded with the empty lines after it;
  // the reading goes on at the next line's first character.
  bool FoldBreak() {
    if (c_.ending() == LineEnd::kText) return false;
    Build(i_);
    const LineEnd first_break = c_.ending();
    trailing_.clear();
    bool at_end = false;
    if (!SkipBlankLines(c_, trailing_, at_end) || at_end || IsDocumentMarker(c_.Line())) return false;
    Fold(scratch_, first_break, trailing_);
    i_ = c_.start() + c_.Indent();
    return true;
  }

  // Starts building the text in scratch_ from the source's bytes before `upto`.
  void Build(std::size_t upto) {
    if (built_) return;
    scratch_.assign(text_.data() + first_, upto - first_);
    built_ = true;
  }

  Cursor& c_;
  const std::string_view text_;
  const char quote_;
  const std::size_t first_;  // the text's first byte, after the quote
  std::size_t i_;            // the next byte to read
  std::string& scratch_;
  std::string trailing_;  // the breaks of the empty lines in a fold
  bool built_ = false;
};

// A literal block's header after its "|" at line[i]: an indentation digit
// (not 0) and a chomping indicator in either order, each at most once; i is
// left after them. False for a header libyaml would read otherwise.
bool ReadLiteralHeader(std::string_view line, std::size_t& i, int& chomping, std::size_t& increment) {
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
  if (chomp()) return digit();
  if (!digit()) return false;
  chomp();
  return true;
}

// The reading of a literal block's lines (ReadLiteral), after its header.
class LiteralReader {
 public:
  // `width` is the indentation the header gives, 0 when it gives none.
  LiteralReader(Cursor& c, std::size_t indent, std::size_t width, std::string& scratch)
      : c_(c), indent_(indent), width_(width), scratch_(scratch) {}

  // The block's text before chomping, and the break of its last line.
  bool Read(LineEnd& leading) {
    const std::string_view text = c_.text();
    scratch_.clear();
    leading = LineEnd::kText;
    if (!EmptyLines()) return false;
    while (!at_end_ && col_ == width_) {
      scratch_ += BreakText(leading);
      scratch_ += trailing_;
      trailing_.clear();
      scratch_.append(text.data() + c_.start() + col_, c_.end() - c_.start() - col_);
      leading = c_.ending();
      c_.Next();
      if (leading == LineEnd::kText) {
        at_end_ = true;
        break;
      }
      if (!EmptyLines()) return false;
    }
    return true;
  }
  // The breaks of the empty lines after the last content line.
  [[nodiscard]] const std::string& trailing() const { return trailing_; }

 private:
  // Empty lines (no more than the width's spaces before their break), each
  // break kept in trailing_; stops at a line with content or the end. The
  // first time, it settles libyaml's indentation: the one given, or that of
  // the first line with content (or the deepest empty line before it), but
  // at least one column deeper than the collection.
  bool EmptyLines() {
    std::size_t deepest = 0;
    for (;;) {
      if (c_.AtEnd()) {
        at_end_ = true;
        break;
      }
      if (!c_.Load()) return false;
      const std::size_t spaces = c_.Indent();
      col_ = width_ == 0 ? spaces : std::min(spaces, width_);
      deepest = std::max(deepest, col_);
      if (col_ < c_.Line().size()) break;
      if (c_.ending() == LineEnd::kText) {
        at_end_ = true;
        break;
      }
      trailing_ += BreakText(c_.ending());
      c_.Next();
    }
    if (width_ == 0) width_ = std::max({deepest, indent_ + 1, std::size_t(1)});
    return true;
  }

  Cursor& c_;
  const std::size_t indent_;
  std::size_t width_;
  std::string& scratch_;
  std::string trailing_;
  std::size_t col_ = 0;  // where the current line's content starts
  bool at_end_ = false;
};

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
  return QuotedReader(c, at, scratch).Read(value);
}

bool ReadLiteral(Cursor& c, std::size_t at, std::size_t indent, std::string& scratch,
                 std::string_view& value) {
  const std::string_view line = c.Line();
  std::size_t i = at + 1 - c.start();
  int chomping = 0;  // -1 strip, 0 clip, +1 keep
  std::size_t increment = 0;
  if (!ReadLiteralHeader(line, i, chomping, increment) || !RestIsBlank(line, i) || c.ending() != LineEnd::kLf)
    return false;
  c.Next();
  LiteralReader reader(c, indent, increment != 0 ? indent + increment : 0, scratch);
  LineEnd leading = LineEnd::kText;
  if (!reader.Read(leading)) return false;
  if (chomping != -1) scratch += BreakText(leading);
  if (chomping == 1) scratch += reader.trailing();
  value = scratch;
  return true;
}

}  // namespace platform::yaml::detail
