#include "internal/platform/yaml/writer.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "internal/platform/yaml/encoding.hpp"
#include "internal/platform/yaml/resolve.hpp"

namespace platform::yaml {
namespace {

// The writer lays the text out itself, in one pass over the record: it keeps
// the column, the indentation and whether the last thing written was blank or
// indentation, and applies the same scalar analysis and style fallbacks as
// the libyaml emitter at its default settings (width 80, indentation 2,
// Unicode allowed, "\n" breaks), whose layout this program's files have
// always had; only characters beyond the basic plane, which the emitter
// escapes, stand as they are, like the rest of the printable characters.
// Keys come from field tables: short single-line words, always written as
// simple keys.

constexpr int kBestIndent = 2;
constexpr int kBestWidth = 80;

enum class Style { kPlain, kSingle, kDouble, kLiteral };

using detail::ByteAt;
using detail::CharLength;
using detail::IsBomAt;
using detail::IsBreakAt;
using detail::IsPrintableAt;

bool IsSpaceAt(std::string_view s, std::size_t i) { return ByteAt(s, i) == ' '; }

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

Analysis Analyze(std::string_view s) {
  Analysis a;
  if (s.empty()) {
    a.block_allowed = false;
    return a;
  }
  bool block_indicators = s.starts_with("---") || s.starts_with("...");
  bool line_breaks = false, special_characters = false;
  bool leading_space = false, leading_break = false, trailing_space = false, trailing_break = false;
  bool break_space = false, space_break = false;
  bool previous_space = false, previous_break = false;
  bool preceded_by_whitespace = true;

  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = ByteAt(s, i);
    std::size_t w = 1;
    bool is_break;
    if (c < 0x80) {
      is_break = c == '\n' || c == '\r';
      if (!(c == '\n' || (c >= 0x20 && c <= 0x7E))) special_characters = true;
      // Indicators are all ASCII; "followed by whitespace" looks at the next
      // character, or the end of the text.
      if (i == 0) {
        switch (c) {
          case '#':
          case ',':
          case '[':
          case ']':
          case '{':
          case '}':
          case '&':
          case '*':
          case '!':
          case '|':
          case '>':
          case '\'':
          case '"':
          case '%':
          case '@':
          case '`':
            block_indicators = true;
            break;
          case '?':
          case ':':
          case '-':
            if (IsBlankzAt(s, 1)) block_indicators = true;
            break;
          default:
            break;
        }
      } else if (c == ':') {
        if (IsBlankzAt(s, i + 1)) block_indicators = true;
      } else if (c == '#') {
        if (preceded_by_whitespace) block_indicators = true;
      }
    } else {
      w = CharLength(c);
      if (w == 0) w = 1;
      is_break = IsBreakAt(s, i);
      if (!IsPrintableAt(s, i)) special_characters = true;
    }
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
    i += w;
  }

  a.multiline = line_breaks;
  if (leading_space || leading_break || trailing_space || trailing_break) a.plain_allowed = false;
  if (trailing_space) a.block_allowed = false;
  if (break_space) a.plain_allowed = a.single_quoted_allowed = false;
  if (space_break || special_characters) a.plain_allowed = a.single_quoted_allowed = a.block_allowed = false;
  if (line_breaks || block_indicators) a.plain_allowed = false;
  return a;
}

// The end of the run of characters from `i` on that need no attention when
// written plain or single-quoted: no blank, no line break, no single quote.
std::size_t OrdinaryRunEnd(std::string_view s, std::size_t i) {
  for (; i < s.size(); ++i) {
    const unsigned char c = ByteAt(s, i);
    if (c == ' ' || c == '\n' || c == '\r' || c == '\'') break;
    if ((c == 0xC2 || c == 0xE2) && IsBreakAt(s, i)) break;
  }
  return i;
}

// ASCII characters that change nothing in the analysis wherever they stand
// after the first: printable, not blank, and neither an indicator (":", "#")
// nor a character that quotes would escape or double.
constexpr auto kQuiet = [] {
  std::array<bool, 256> quiet{};
  for (int c = 0x21; c <= 0x7E; ++c) quiet[c] = c != ':' && c != '#' && c != '"' && c != '\\' && c != '\'';
  return quiet;
}();

// True for a text that every style may hold as it is and that no reader
// misreads plain: a letter, digit, "/" or "_" first, quiet characters after.
// Most keys and values are such texts; they skip the analysis.
bool IsQuiet(std::string_view s) {
  if (s.empty()) return false;
  const unsigned char first = ByteAt(s, 0);
  const bool alnum = (first >= '0' && first <= '9') || ((first | 0x20) >= 'a' && (first | 0x20) <= 'z');
  if (!alnum && first != '/' && first != '_') return false;
  for (const char c : s)
    if (!kQuiet[static_cast<unsigned char>(c)]) return false;
  return true;
}

// True for a key made of quiet characters and single blanks between them
// ("update interval", "Mount Points"). A simple key never breaks, so such a
// key is written plain as it is, like a quiet one.
bool IsQuietKey(std::string_view s) {
  if (s.empty() || s.back() == ' ' || !IsQuiet(s.substr(0, 1))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const unsigned char c = ByteAt(s, i);
    if (c == ' ') {
      if (s[i - 1] == ' ') return false;
    } else if (!kQuiet[c]) {
      return false;
    }
  }
  return true;
}

class Emitter {
 public:
  explicit Emitter(std::string& out) : out_(out) {}

  // A record as the document's root, a mapping value or a list item.
  void Record(const Schema& schema, void* rec) {
    bool any = false;
    for (const Field& f : schema.fields) {
      if (!(f.omit_empty && IsEmpty(f, rec))) {
        any = true;
        break;
      }
    }
    if (!any) {
      Indicator("{", true, true, false);
      Indicator("}", false, false, false);
      return;
    }
    const int saved = indent_;
    indent_ = indent_ < 0 ? 0 : indent_ + kBestIndent;
    for (const Field& f : schema.fields) {
      if (f.omit_empty && IsEmpty(f, rec)) continue;
      WriteIndent();
      if (IsQuietKey(f.key))
        WriteQuiet(f.key, Style::kPlain);
      else
        Scalar(f.key, Style::kPlain, /*simple_key=*/true);
      Indicator(":", false, false, false);
      Value(f, rec);
    }
    indent_ = saved;
  }

  // Ends the document: the last line gets its line feed.
  void End() {
    indent_ = -1;
    WriteIndent();
  }

 private:
  static bool IsEmpty(const Field& f, void* rec) {
    switch (f.kind) {
      case FieldKind::kInt:
        return *f.int_ref(rec) == 0;
      case FieldKind::kBool:
        return !*f.bool_ref(rec);
      case FieldKind::kText:
        return f.text_ref(rec)->empty();
      case FieldKind::kRecord:
        return f.record_get(rec) == nullptr;
      case FieldKind::kList:
        return f.list_size(rec) == 0;
    }
    return false;
  }

  void Value(const Field& f, void* rec) {
    switch (f.kind) {
      case FieldKind::kInt:
        Scalar(std::to_string(*f.int_ref(rec)), Style::kPlain);
        break;
      case FieldKind::kBool:
        Scalar(*f.bool_ref(rec) ? "true" : "false", Style::kPlain);
        break;
      case FieldKind::kText:
        Text(*f.text_ref(rec));
        break;
      case FieldKind::kRecord:
        if (void* sub = f.record_get(rec))
          Record(f.schema(), sub);
        else
          Scalar("null", Style::kPlain);
        break;
      case FieldKind::kList:
        List(f, rec);
        break;
    }
  }

  // A list as a mapping value: its items stand at the key's column.
  void List(const Field& f, void* rec) {
    const std::size_t n = f.list_size(rec);
    if (n == 0) {
      Indicator("[", true, true, false);
      Indicator("]", false, false, false);
      return;
    }
    const int saved = indent_;
    if (indent_ < 0) indent_ = 0;
    for (std::size_t i = 0; i < n; ++i) {
      WriteIndent();
      Indicator("-", true, false, true);
      if (void* entry = f.list_at(rec, i))
        Record(f.schema(), entry);
      else
        Scalar("null", Style::kPlain);
    }
    indent_ = saved;
  }

  void Text(std::string_view text) {
    // Most values are quiet: printable ASCII on one line, so valid UTF-8 and
    // no literal block; only what plain would read as decides the style.
    if (IsQuiet(text)) {
      WriteQuiet(text, PlainReadsAsNonText(text) ? Style::kDouble : Style::kPlain);
      return;
    }
    if (!IsValidUtf8(text)) {
      const std::string b64 = EncodeBase64(text);
      if (!whitespace_) Put(' ');
      out_ += "!!binary";
      column_ += 8;
      whitespace_ = indention_ = false;
      Scalar(b64, Style::kPlain);
      return;
    }
    Style style = Style::kPlain;
    if (text.find('\n') != std::string_view::npos)
      style = Style::kLiteral;
    else if (PlainReadsAsNonText(text))
      style = Style::kDouble;
    // Falls back to single or double quotes where the requested style would
    // be misread or cannot hold the text.
    Scalar(text, style);
  }

  void Scalar(std::string_view text, Style style, bool simple_key = false) {
    if (style != Style::kLiteral && IsQuiet(text)) {
      WriteQuiet(text, style);
      return;
    }
    const Analysis a = Analyze(text);
    if (simple_key && a.multiline) style = Style::kDouble;
    if (style == Style::kPlain && (!a.plain_allowed || (text.empty() && simple_key))) style = Style::kSingle;
    if (style == Style::kSingle && !a.single_quoted_allowed) style = Style::kDouble;
    if (style == Style::kLiteral && (!a.block_allowed || simple_key)) style = Style::kDouble;

    const int saved = indent_;
    indent_ = indent_ < 0 ? kBestIndent : indent_ + kBestIndent;
    switch (style) {
      case Style::kPlain:
        Plain(text, !simple_key);
        break;
      case Style::kSingle:
        SingleQuoted(text, !simple_key);
        break;
      case Style::kDouble:
        DoubleQuoted(text, !simple_key);
        break;
      case Style::kLiteral:
        Literal(text);
        break;
    }
    indent_ = saved;
  }

  // A quiet text in plain or quoted style: nothing to fall back from,
  // escape, double or break, so it is written whole.
  void WriteQuiet(std::string_view text, Style style) {
    if (style == Style::kPlain) {
      if (!whitespace_) Put(' ');
    } else {
      Indicator(style == Style::kSingle ? "'" : "\"", true, false, false);
    }
    out_ += text;
    column_ += int(text.size());
    if (style != Style::kPlain) Indicator(style == Style::kSingle ? "'" : "\"", false, false, false);
    whitespace_ = indention_ = false;
  }

  void Plain(std::string_view s, bool allow_breaks) {
    if (!whitespace_ && !s.empty()) Put(' ');
    bool spaces = false, breaks = false;
    for (std::size_t i = 0; i < s.size();) {
      if (IsSpaceAt(s, i)) {
        if (allow_breaks && !spaces && column_ > kBestWidth && !IsSpaceAt(s, i + 1)) {
          WriteIndent();
          ++i;
        } else {
          i += Write(s, i);
        }
        spaces = true;
      } else if (IsBreakAt(s, i)) {
        if (!breaks && ByteAt(s, i) == '\n') PutBreak();
        i += WriteBreak(s, i);
        indention_ = true;
        breaks = true;
      } else {
        if (breaks) WriteIndent();
        const std::size_t end = OrdinaryRunEnd(s, i);
        i = end > i ? WriteRun(s, i, end) : i + Write(s, i);
        indention_ = false;
        spaces = breaks = false;
      }
    }
    whitespace_ = indention_ = false;
  }

  void SingleQuoted(std::string_view s, bool allow_breaks) {
    Indicator("'", true, false, false);
    bool spaces = false, breaks = false;
    for (std::size_t i = 0; i < s.size();) {
      if (IsSpaceAt(s, i)) {
        if (allow_breaks && !spaces && column_ > kBestWidth && i != 0 && i != s.size() - 1 &&
            !IsSpaceAt(s, i + 1)) {
          WriteIndent();
          ++i;
        } else {
          i += Write(s, i);
        }
        spaces = true;
      } else if (IsBreakAt(s, i)) {
        if (!breaks && ByteAt(s, i) == '\n') PutBreak();
        i += WriteBreak(s, i);
        indention_ = true;
        breaks = true;
      } else {
        if (breaks) WriteIndent();
        if (ByteAt(s, i) == '\'') {
          Put('\'');
          i += Write(s, i);
        } else {
          i = WriteRun(s, i, OrdinaryRunEnd(s, i));
        }
        indention_ = false;
        spaces = breaks = false;
      }
    }
    if (breaks) WriteIndent();
    Indicator("'", false, false, false);
    whitespace_ = indention_ = false;
  }

  void DoubleQuoted(std::string_view s, bool allow_breaks) {
    Indicator("\"", true, false, false);
    bool spaces = false;
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char c = ByteAt(s, i);
      if (!IsPrintableAt(s, i) || IsBomAt(s, i) || IsBreakAt(s, i) || c == '"' || c == '\\') {
        std::size_t w = CharLength(c);
        std::uint32_t value = w == 1   ? c & 0x7F
                              : w == 2 ? c & 0x1F
                              : w == 3 ? c & 0x0F
                              : w == 4 ? c & 0x07
                                       : 0;
        for (std::size_t k = 1; k < w; ++k) value = (value << 6) + (ByteAt(s, i + k) & 0x3F);
        i += w == 0 ? 1 : w;
        Put('\\');
        Escape(value);
        spaces = false;
      } else if (c == ' ') {
        if (allow_breaks && !spaces && column_ > kBestWidth && i != 0 && i != s.size() - 1) {
          WriteIndent();
          if (IsSpaceAt(s, i + 1)) Put('\\');
          ++i;
        } else {
          i += Write(s, i);
        }
        spaces = true;
      } else {
        i += Write(s, i);
        spaces = false;
      }
    }
    Indicator("\"", false, false, false);
    whitespace_ = indention_ = false;
  }

  // The letter or the hexadecimal form after the backslash of an escape.
  void Escape(std::uint32_t value) {
    char letter = 0;
    switch (value) {
      case 0x00:
        letter = '0';
        break;
      case 0x07:
        letter = 'a';
        break;
      case 0x08:
        letter = 'b';
        break;
      case 0x09:
        letter = 't';
        break;
      case 0x0A:
        letter = 'n';
        break;
      case 0x0B:
        letter = 'v';
        break;
      case 0x0C:
        letter = 'f';
        break;
      case 0x0D:
        letter = 'r';
        break;
      case 0x1B:
        letter = 'e';
        break;
      case 0x22:
        letter = '"';
        break;
      case 0x5C:
        letter = '\\';
        break;
      case 0x85:
        letter = 'N';
        break;
      case 0xA0:
        letter = '_';
        break;
      case 0x2028:
        letter = 'L';
        break;
      case 0x2029:
        letter = 'P';
        break;
      default:
        break;
    }
    if (letter != 0) {
      Put(letter);
      return;
    }
    int digits;
    if (value <= 0xFF) {
      Put('x');
      digits = 2;
    } else if (value <= 0xFFFF) {
      Put('u');
      digits = 4;
    } else {
      Put('U');
      digits = 8;
    }
    for (int k = (digits - 1) * 4; k >= 0; k -= 4) {
      const int digit = int((value >> k) & 0x0F);
      Put(char(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
  }

  void Literal(std::string_view s) {
    Indicator("|", true, false, false);
    // Hints: the indentation when the text begins with a blank or a break,
    // then how the reader treats the final line breaks.
    if (IsSpaceAt(s, 0) || IsBreakAt(s, 0)) Indicator("2", false, false, false);
    std::size_t last = s.size();
    do --last;
    while (last > 0 && (ByteAt(s, last) & 0xC0) == 0x80);
    if (!IsBreakAt(s, last)) {
      Indicator("-", false, false, false);
    } else if (last > 0) {
      std::size_t before = last;
      do --before;
      while (before > 0 && (ByteAt(s, before) & 0xC0) == 0x80);
      if (IsBreakAt(s, before)) Indicator("+", false, false, false);
    } else {
      Indicator("+", false, false, false);
    }
    PutBreak();
    indention_ = whitespace_ = true;
    bool breaks = true;
    for (std::size_t i = 0; i < s.size();) {
      if (IsBreakAt(s, i)) {
        i += WriteBreak(s, i);
        indention_ = true;
        breaks = true;
      } else {
        if (breaks) WriteIndent();
        i += Write(s, i);
        indention_ = false;
        breaks = false;
      }
    }
  }

  void Put(char c) {
    out_ += c;
    ++column_;
  }
  void PutBreak() {
    out_ += '\n';
    column_ = 0;
  }
  // Copies the character at `i`; returns its length in bytes.
  std::size_t Write(std::string_view s, std::size_t i) {
    std::size_t w = CharLength(ByteAt(s, i));
    if (w == 0) w = 1;
    out_.append(s.data() + i, w);
    ++column_;
    return w;
  }
  // Copies the characters in [i, end); returns `end`.
  std::size_t WriteRun(std::string_view s, std::size_t i, std::size_t end) {
    out_.append(s.data() + i, end - i);
    for (; i < end; ++i) column_ += (ByteAt(s, i) & 0xC0) != 0x80;
    return end;
  }
  // Copies the line break at `i` (LF as the output's break); returns its length.
  std::size_t WriteBreak(std::string_view s, std::size_t i) {
    if (ByteAt(s, i) == '\n') {
      PutBreak();
      return 1;
    }
    const std::size_t w = Write(s, i);
    column_ = 0;
    return w;
  }

  void WriteIndent() {
    const int indent = indent_ >= 0 ? indent_ : 0;
    if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) PutBreak();
    while (column_ < indent) Put(' ');
    whitespace_ = indention_ = true;
  }

  void Indicator(std::string_view text, bool need_whitespace, bool is_whitespace, bool is_indention) {
    if (need_whitespace && !whitespace_) Put(' ');
    out_ += text;
    column_ += int(text.size());
    whitespace_ = is_whitespace;
    indention_ = indention_ && is_indention;
  }

  std::string& out_;
  int column_ = 0;
  int indent_ = -1;
  bool whitespace_ = true;  // the last thing written was blank or indentation
  bool indention_ = true;   // only indentation so far on this line
};

}  // namespace

MarshalResult Marshal(const Schema& schema, const void* record) {
  MarshalResult result;
  result.text.reserve(256);
  Emitter e(result.text);
  // The writer reads the record only; the accessors are shared with the
  // decoder and so take a mutable pointer.
  e.Record(schema, const_cast<void*>(record));
  e.End();
  return result;
}

}  // namespace platform::yaml
