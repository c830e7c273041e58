#include "internal/platform/yaml/writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "internal/platform/yaml/characters.hpp"
#include "internal/platform/yaml/encoding.hpp"
#include "internal/platform/yaml/scalar_style.hpp"

namespace platform::yaml {
namespace {

// The writer lays the text out itself, in one pass over the record: it keeps
// the column, the indentation and whether the last thing written was blank or
// indentation, takes each scalar's style from the style analysis
// (scalar_style.hpp) and writes it as the libyaml emitter does at its default
// settings (width 80, indentation 2, Unicode allowed, "\n" breaks), whose
// layout this program's files have always had; only characters beyond the
// basic plane, which the emitter escapes, stand as they are, like the rest of
// the printable characters. Keys come from field tables: short single-line
// words, always written as simple keys.

constexpr int kBestIndent = 2;
constexpr int kBestWidth = 80;
// Entries of a long list written before its remaining text is reserved.
constexpr std::size_t kSampleEntries = 64;
// About how much text MarshalInPieces hands on at a time.
constexpr std::size_t kPiece = std::size_t{64} << 10;
// The most the text's string is lengthened by at once within its buffer.
constexpr std::size_t kFillStep = 2048;

using detail::ByteAt;
using detail::CharLength;
using detail::IsBomAt;
using detail::IsBreakAt;
using detail::IsPrintableAt;
using detail::ScalarRole;
using detail::ScalarStyle;
using detail::Style;

bool IsSpaceAt(std::string_view s, std::size_t i) { return ByteAt(s, i) == ' '; }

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

// How an indicator joins what is written before and after it.
struct IndicatorOptions {
  // A blank goes first unless the last thing written was blank or indentation.
  bool need_whitespace = false;
  // What follows takes it for a blank, so needs none of its own ("{", "[").
  bool is_whitespace = false;
  // The line still counts as indentation only after it ("-" of a list item).
  bool is_indention = false;
};

// Copies n bytes, kWidth <= n <= 2 * kWidth, as two moves of kWidth bytes,
// the second ending where the bytes end (the two may overlap).
template <std::size_t kWidth>
void CopyEnds(char* to, const char* from, std::size_t n) {
  char head[kWidth], tail[kWidth];
  std::memcpy(head, from, kWidth);
  std::memcpy(tail, from + n - kWidth, kWidth);
  std::memcpy(to, head, kWidth);
  std::memcpy(to + n - kWidth, tail, kWidth);
}

// Copies n bytes, at most 32, with a few fixed-size moves (the keys and
// most values of a record are short), never reading or writing past either
// end.
inline void CopyShort(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    CopyEnds<16>(to, from, n);
  } else if (n >= 8) {
    CopyEnds<8>(to, from, n);
  } else if (n >= 4) {
    CopyEnds<4>(to, from, n);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The text being written: a string kept up to a step longer than what is
// written, so that a character or a run is put with one comparison and a
// copy, through pointers into the string's bytes rather than its own checks
// on each append, and the pages of its buffer are touched only as the text
// reaches them. With `take` set, what is written goes to `take` in pieces of
// about kPiece bytes and the string is used again for the next piece. Finish
// cuts the string to what was written, or hands `take` the last piece.
class Output {
 public:
  Output(std::string& text, const PieceTaker* take) : text_(text), take_(take) { Point(text.size()); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() = default;

  void Finish() {
    if (take_ == nullptr) {
      text_.resize(used());
      return;
    }
    Hand();
    text_.clear();
  }
  // The first error `take` returned.
  [[nodiscard]] const Error& error() const { return err_; }

  void Put(char c) {
    Room(1);
    *at_++ = c;
  }
  // `s` views bytes (texts, keys, literals), also when empty: never a null view.
  void Append(std::string_view s) {
    Room(s.size());
    Copy(s);
  }
  void Repeat(std::size_t n, char c) {
    Room(n);
    std::memset(at_, c, n);
    at_ += n;
  }
  // "key: value", with one test for room.
  void Pair(std::string_view key, std::string_view value) {
    const std::size_t n = key.size() + 2 + value.size();
    Room(n);
    Copy(key);
    *at_++ = ':';
    *at_++ = ' ';
    Copy(value);
  }
  // `n` blanks: an indentation, written with one fixed-size store when short.
  void Blanks(std::size_t n) {
    if (n > kShort) return Repeat(n, ' ');
    Room(kShort);
    std::memset(at_, ' ', kShort);
    at_ += n;
  }
  // Bytes written so far, pieces handed on included.
  std::size_t size() const { return handed_ + used(); }
  std::size_t max_size() const { return text_.max_size(); }
  // Bytes the text may reach in its buffer; all of them when the text goes
  // out in pieces, which need no room for the rest.
  std::size_t capacity() const { return take_ == nullptr ? handed_ + text_.capacity() : max_size(); }
  // Room for `n` bytes in all, written or not, in one buffer; nothing when
  // the text goes out in pieces.
  void Reserve(std::size_t n) {
    if (take_ != nullptr) return;
    const std::size_t u = used();
    text_.reserve(n);
    Point(u);
  }

 private:
  // The most bytes copied or blanks stored with fixed-size moves.
  static constexpr std::size_t kShort = 32;

  std::size_t used() const { return std::size_t(at_ - text_.data()); }
  // Copies `s` where room was made for it.
  void Copy(std::string_view s) {
    const std::size_t n = s.size();
    if (n <= kShort)
      CopyShort(at_, s.data(), n);
    else
      std::memcpy(at_, s.data(), n);
    at_ += n;
  }
  // Points at byte `used` of the string and at its end.
  void Point(std::size_t used) {
    at_ = text_.data() + used;
    end_ = text_.data() + text_.size();
  }
  void Room(std::size_t n) {
    if (n > std::size_t(end_ - at_)) Grow(n);
  }
  // Hands on a complete piece, then lengthens the string to hold `n` more
  // bytes: within its buffer in steps of kFillStep (the zeros the string
  // writes are filled with vector stores), else into a buffer twice as large.
  [[gnu::noinline]] void Grow(std::size_t n) {
    if (take_ != nullptr && used() >= kPiece) Hand();
    const std::size_t u = used();
    const std::size_t want = u + n;
    if (want <= text_.size()) return;
    if (want > text_.capacity()) text_.reserve(std::max(want, 2 * text_.capacity()));
    text_.resize(std::min(text_.capacity(), std::max(want, text_.size() + kFillStep)));
    Point(u);
  }
  // Gives `take` what was written since the last piece; after an error,
  // only drops it.
  void Hand() {
    const std::size_t u = used();
    if (err_.ok() && u > 0) err_ = (*take_)(std::string_view(text_.data(), u));
    handed_ += u;
    Point(0);
  }

  std::string& text_;
  const PieceTaker* take_;
  Error err_;
  std::size_t handed_ = 0;
  char* at_ = nullptr;   // where the next byte goes
  char* end_ = nullptr;  // the end of the string's bytes
};

class Emitter {
 public:
  Emitter(std::string& out, const PieceTaker* take) : out_(out, take) {}

  // Ends the text (see Output::Finish); the emitter writes nothing after.
  // Returns the first error of the pieces' taker.
  const Error& Finish() {
    out_.Finish();
    return out_.error();
  }

  // A record as the document's root, a mapping value or a list item.
  void Record(const Schema& schema, void* rec) {
    bool any = false;
    for (const Field& f : schema.fields) {
      if (!IsOmitted(f, rec)) {
        any = true;
        break;
      }
    }
    if (!any) {
      Indicator("{", {.need_whitespace = true, .is_whitespace = true});
      Indicator("}");
      return;
    }
    const int saved = indent_;
    indent_ = indent_ < 0 ? 0 : indent_ + kBestIndent;
    const std::uint64_t whole_keys = WholeKeys(schema);
    for (std::size_t k = 0; k < schema.fields.size(); ++k) {
      const Field& f = schema.fields[k];
      if (IsOmitted(f, rec)) continue;
      WriteIndent();
      if (k < kRowsKnown && (whole_keys >> k & 1) != 0) {
        WholeKeyAndValue(f, rec);
        continue;
      }
      Scalar(f.key, ScalarRole::kKey);
      Indicator(":");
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
  // Rows of a table whose key styles are decided once (the first kRowsKnown);
  // keys of rows past them are decided where they are written.
  static constexpr std::size_t kRowsKnown = 64;
  // Tables whose key styles are kept; the records of this program have a few.
  static constexpr std::size_t kTablesKnown = 8;

  // The key styles of one table: bit k set when row k's key is written plain
  // as it is (a quiet key, scalar_style.hpp).
  struct KeyStyles {
    const Schema* schema = nullptr;
    std::uint64_t whole = 0;
  };

  // Which keys of `schema` are written whole, decided at the table's first
  // record and kept for the rest: a table's keys are constant, and a long
  // list writes the same few keys for every entry.
  std::uint64_t WholeKeys(const Schema& schema) {
    for (const KeyStyles& k : key_styles_)
      if (k.schema == &schema) return k.whole;
    std::uint64_t whole = 0;
    for (std::size_t k = 0; k < schema.fields.size() && k < kRowsKnown; ++k)
      if (ChooseStyle(schema.fields[k].key, ScalarRole::kKey).whole) whole |= std::uint64_t{1} << k;
    if (tables_known_ < kTablesKnown) key_styles_[tables_known_++] = {&schema, whole};
    return whole;
  }

  // A key that is written plain as it is, after its indentation, and its
  // value. A text or truth value written plain as it is goes on the line
  // with its key in one piece ("key: value"); the rest is written as
  // Value writes it.
  void WholeKeyAndValue(const Field& f, void* rec) {
    if (f.kind == FieldKind::kText || f.kind == FieldKind::kBool) {
      const bool text = f.kind == FieldKind::kText;
      // Both truth words are quiet: written plain as they are.
      const std::string_view value = text ? TextValue(f, rec) : (*f.bool_ref(rec) ? "true" : "false");
      const ScalarStyle chosen = text ? ChooseStyle(value, ScalarRole::kText) : ScalarStyle{Style::kPlain, true};
      if (chosen.whole && chosen.style == Style::kPlain) {
        out_.Pair(f.key, value);
        column_ += int(f.key.size() + 2 + value.size());
        whitespace_ = indention_ = false;
        return;
      }
      WholeKey(f.key);
      Indicator(":");
      if (chosen.whole)
        WriteWhole(value, chosen.style);
      else
        WriteAnalyzed(value, chosen, ScalarRole::kText);
      return;
    }
    WholeKey(f.key);
    Indicator(":");
    Value(f, rec);
  }

  // A key that is written plain as it is, after its indentation.
  void WholeKey(std::string_view key) {
    out_.Append(key);
    column_ += int(key.size());
    whitespace_ = indention_ = false;
  }

  void Value(const Field& f, void* rec) {
    switch (f.kind) {
      case FieldKind::kInt:
        Word(std::to_string(*f.int_ref(rec)));
        break;
      case FieldKind::kBool:
        // Both words are quiet: written plain as they are, without the
        // style's analysis.
        WriteWhole(*f.bool_ref(rec) ? "true" : "false", Style::kPlain);
        break;
      case FieldKind::kText:
        Scalar(TextValue(f, rec), ScalarRole::kText);
        break;
      case FieldKind::kRecord:
        if (void* sub = f.record_get(rec))
          Record(f.schema(), sub);
        else
          Word("null");
        break;
      case FieldKind::kList:
        List(f, rec);
        break;
    }
  }

  // A list as a mapping value: its items stand at the key's column. Kept out
  // of line: inlined, it leaves Record too large for the compiler to inline
  // the string appends of the scalars written whole, which costs the run more
  // than this call does.
  [[gnu::noinline]] void List(const Field& f, void* rec) {
    const std::size_t n = f.list_size(rec);
    if (n == 0) {
      Indicator("[", {.need_whitespace = true, .is_whitespace = true});
      Indicator("]");
      return;
    }
    const int saved = indent_;
    if (indent_ < 0) indent_ = 0;
    const std::size_t start = out_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i == kSampleEntries && n > 2 * kSampleEntries) ReserveForList(start, i, n);
      WriteIndent();
      Indicator("-", {.need_whitespace = true, .is_indention = true});
      if (void* entry = f.list_at(rec, i))
        Record(f.schema(), entry);
      else
        Word("null");
    }
    indent_ = saved;
  }

  // Makes room for a long list's remaining entries, judged by the text of
  // the `done` entries written since `start`, so that the text does not
  // double its buffer as it grows (at scale, the copy made while growing
  // would stand beside the records). A list whose later entries are longer
  // only grows as before.
  void ReserveForList(std::size_t start, std::size_t done, std::size_t n) {
    const std::size_t per_entry = (out_.size() - start) / done + 1;
    const std::size_t rest = n - done;
    if (per_entry > (out_.max_size() - out_.size()) / 2 / rest) return;
    const std::size_t want = out_.size() + per_entry * rest;
    // Room enough already (the text's expected size was given): a larger
    // buffer would only stand beside it while the text moves over.
    if (want <= out_.capacity()) return;
    // Room for what follows the list and for entries a little longer than
    // the sample.
    out_.Reserve(want + want / 16 + 4096);
  }

  // Most keys and values are written whole, straight from the style choice;
  // the rest go through the full layout.
  void Scalar(std::string_view text, ScalarRole role) {
    const ScalarStyle chosen = ChooseStyle(text, role);
    if (chosen.whole)
      WriteWhole(text, chosen.style);
    else
      WriteAnalyzed(text, chosen, role);
  }

  // Numbers, truth values, "null" and Base64 forms. Kept out of line for the
  // same reason as List.
  [[gnu::noinline]] void Word(std::string_view text) { Scalar(text, ScalarRole::kWord); }

  void WriteAnalyzed(std::string_view text, ScalarStyle chosen, ScalarRole role) {
    if (chosen.binary) {
      Indicator("!!binary", {.need_whitespace = true});
      Word(EncodeBase64(text));
      return;
    }
    const bool simple_key = role == ScalarRole::kKey;
    const int saved = indent_;
    indent_ = indent_ < 0 ? kBestIndent : indent_ + kBestIndent;
    switch (chosen.style) {
      case Style::kPlain:
        PlainOrSingleQuoted(text, /*quoted=*/false, !simple_key);
        break;
      case Style::kSingle:
        PlainOrSingleQuoted(text, /*quoted=*/true, !simple_key);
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

  // A text that needs nothing escaped, doubled or broken, in plain or
  // quoted style.
  void WriteWhole(std::string_view text, Style style) {
    if (style == Style::kPlain) {
      if (!whitespace_) Put(' ');
    } else {
      Indicator(style == Style::kSingle ? "'" : "\"", {.need_whitespace = true});
    }
    out_.Append(text);
    column_ += int(text.size());
    if (style != Style::kPlain) Indicator(style == Style::kSingle ? "'" : "\"");
    whitespace_ = indention_ = false;
  }

  // A plain or single-quoted text: written as it is, a single quote doubled
  // inside quotes. Past the width a single blank inside the text ends the
  // line instead (plain texts have no blank at either end).
  void PlainOrSingleQuoted(std::string_view s, bool quoted, bool allow_breaks) {
    if (quoted)
      Indicator("'", {.need_whitespace = true});
    else if (!whitespace_ && !s.empty())
      Put(' ');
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
          if (quoted) Put('\'');
          i += Write(s, i);
        } else {
          i = WriteRun(s, i, OrdinaryRunEnd(s, i));
        }
        indention_ = false;
        spaces = breaks = false;
      }
    }
    if (breaks) WriteIndent();
    if (quoted) Indicator("'");
    whitespace_ = indention_ = false;
  }

  void DoubleQuoted(std::string_view s, bool allow_breaks) {
    Indicator("\"", {.need_whitespace = true});
    bool spaces = false;
    for (std::size_t i = 0; i < s.size();) {
      const unsigned char c = ByteAt(s, i);
      if (!IsPrintableAt(s, i) || IsBomAt(s, i) || IsBreakAt(s, i) || c == '"' || c == '\\') {
        // The text is well-formed UTF-8 here (or written as !!binary).
        std::size_t w = 0;
        const std::uint32_t value = detail::DecodeUtf8At(s, i, w);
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
    Indicator("\"");
    whitespace_ = indention_ = false;
  }

  // The letter or the hexadecimal form after the backslash of an escape.
  void Escape(std::uint32_t value) {
    if (const char letter = detail::EscapeLetter(value); letter != 0) {
      Put(letter);
      return;
    }
    const char hex = detail::HexEscape(value);
    Put(hex);
    const int digits = detail::HexEscapeDigits(hex);
    for (int k = (digits - 1) * 4; k >= 0; k -= 4) {
      const int digit = int((value >> k) & 0x0F);
      Put(char(digit < 10 ? '0' + digit : 'A' + digit - 10));
    }
  }

  void Literal(std::string_view s) {
    Indicator("|", {.need_whitespace = true});
    // Hints: the indentation when the text begins with a blank or a break,
    // then how the reader treats the final line breaks.
    if (IsSpaceAt(s, 0) || IsBreakAt(s, 0)) Indicator("2");
    std::size_t last = s.size();
    do --last;
    while (last > 0 && (ByteAt(s, last) & 0xC0) == 0x80);
    if (!IsBreakAt(s, last)) {
      Indicator("-");
    } else if (last > 0) {
      std::size_t before = last;
      do --before;
      while (before > 0 && (ByteAt(s, before) & 0xC0) == 0x80);
      if (IsBreakAt(s, before)) Indicator("+");
    } else {
      Indicator("+");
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
    out_.Put(c);
    ++column_;
  }
  void PutBreak() {
    out_.Put('\n');
    column_ = 0;
  }
  // Copies the character at `i`; returns its length in bytes.
  std::size_t Write(std::string_view s, std::size_t i) {
    std::size_t w = CharLength(ByteAt(s, i));
    if (w == 0) w = 1;
    out_.Append(s.substr(i, w));
    ++column_;
    return w;
  }
  // Copies the characters in [i, end); returns `end`.
  std::size_t WriteRun(std::string_view s, std::size_t i, std::size_t end) {
    out_.Append(s.substr(i, end - i));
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
    if (column_ < indent) {
      out_.Blanks(std::size_t(indent - column_));
      column_ = indent;
    }
    whitespace_ = indention_ = true;
  }

  void Indicator(std::string_view text, IndicatorOptions options = {}) {
    if (options.need_whitespace && !whitespace_) Put(' ');
    out_.Append(text);
    column_ += int(text.size());
    whitespace_ = options.is_whitespace;
    indention_ = indention_ && options.is_indention;
  }

  Output out_;
  std::array<KeyStyles, kTablesKnown> key_styles_{};
  std::size_t tables_known_ = 0;
  int column_ = 0;
  int indent_ = -1;
  bool whitespace_ = true;  // the last thing written was blank or indentation
  bool indention_ = true;   // only indentation so far on this line
};

}  // namespace

MarshalResult Marshal(const Schema& schema, const void* record, std::size_t expected_size) {
  MarshalResult result;
  // Room for the expected text and a little more, so that a text about that
  // long is written into one buffer, never copied while it grows.
  result.text.reserve(expected_size < 256 ? 256 : expected_size + expected_size / 64 + 256);
  Emitter e(result.text, nullptr);
  // The writer reads the record only; the accessors are shared with the
  // decoder and so take a mutable pointer.
  e.Record(schema, const_cast<void*>(record));
  e.End();
  e.Finish();
  return result;
}

Error MarshalInPieces(const Schema& schema, const void* record, const PieceTaker& take) {
  std::string piece;
  piece.reserve(kPiece + kFillStep);
  Emitter e(piece, &take);
  e.Record(schema, const_cast<void*>(record));
  e.End();
  return e.Finish();
}

}  // namespace platform::yaml
