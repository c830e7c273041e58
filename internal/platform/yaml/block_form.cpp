// The reader's fast front end for the block form the configuration writer
// produces and the hand-written forms around it (see block_form.hpp): its
// structure, that is block mappings nested by indentation, sequences at or
// under their key's column, document markers, the empty flow collections
// and the one tag. The scalars themselves are read in
// block_scalars.cpp. Everything it accepts is a text libyaml reads without
// error into the same tree: the same nodes, in the same order, with the same
// lines, texts, tags and plain flags. Whatever it is not sure of, it declines,
// and the text goes to libyaml instead.
#include "internal/platform/yaml/block_form.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "internal/platform/yaml/block_scalars.hpp"
#include "internal/platform/yaml/characters.hpp"
#include "internal/platform/yaml/line_cursor.hpp"
#include "internal/platform/yaml/tree_builder.hpp"

namespace platform::yaml::detail {

namespace {

// Nesting deeper than this goes to libyaml, which knows the limits.
constexpr std::size_t kMaxLevels = 64;
// libyaml refuses a key longer than 1024 characters; stay well below.
constexpr std::size_t kMaxKey = 128;

// Characters of keys: 1 may start one (letters, digits, "_"), 2 only follow.
constexpr auto kKey = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = 1;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = 1;
  t['_'] = 1;
  t['-'] = t['.'] = t['/'] = 2;
  return t;
}();

// Characters of the common one-line plain text: 1 may start one, 2 may
// start one before a character that is not blank ("-1", "?x"), 0 may not
// stand in it unchecked (blanks, ":", breaks, controls and bytes beyond
// ASCII, which the general path reads). Indicators may follow the first.
constexpr auto kValue = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0x21; c <= 0x7E; ++c) {
    if ((kIndicators[c] & kIndicator) != 0)
      t[c] = 3;
    else if ((kIndicators[c] & kBeforeBlank) != 0)
      t[c] = 2;
    else
      t[c] = 1;
  }
  t[':'] = 0;
  return t;
}();

std::uint64_t Word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// True when one of the eight bytes of `w` may end a run of the common
// plain text: a byte below 0x21 (blanks, breaks, controls), one at 0x7F or
// above, or ":". A borrow or carry between bytes only arises next to a
// byte that is flagged already.
constexpr bool EndsRun(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  return (((w - 0x21 * kOnes) | (w + kOnes) | w | ((w ^ (0x3A * kOnes)) - kOnes)) & kHigh) != 0;
}

// The end of the words of a plain key at the start of `line`: letters,
// digits and _ - . / (not - . / first), words parted by spaces ("range
// start"); 0 when none starts it.
std::size_t WordsEnd(std::string_view line) {
  const auto* p = reinterpret_cast<const unsigned char*>(line.data());
  const std::size_t n = line.size();
  if (n == 0 || kKey[p[0]] != 1) return 0;
  std::size_t i = 1;
  for (;;) {
    while (i < n && kKey[p[i]] != 0) ++i;
    if (i == n || p[i] != ' ') break;
    std::size_t j = i;
    while (j < n && p[j] == ' ') ++j;
    if (j == n || kKey[p[j]] == 0) break;
    i = j;
  }
  return i;
}

// The end of the plain key that starts `line`, when a ':' ends it and a
// space or the end of the line follows; 0 when the line is not such a key.
std::size_t KeyEnd(std::string_view line) {
  const std::size_t i = WordsEnd(line);
  if (i == 0 || i > kMaxKey || i >= line.size() || line[i] != ':') return 0;
  if (i + 1 < line.size() && line[i + 1] != ' ') return 0;
  return i;
}

// A key at the start of a line: its text is line[from, from + length), and
// the ':' after it stands at `colon` (0 when the line is no key).
struct Key {
  std::size_t from = 0;
  std::size_t length = 0;
  std::size_t colon = 0;
  bool plain = true;
};

// The key that starts `line`: a plain one as KeyEnd() reads it, or the same
// words in single or double quotes, directly followed by the ':'. Quoted
// keys are taken only when their text would be a plain key as well, so that
// no escape, doubled quote, fold or leading indicator needs reading.
Key KeyAt(std::string_view line) {
  if (line.empty()) return {};
  if (line[0] != '\'' && line[0] != '"') {
    const std::size_t end = KeyEnd(line);
    return Key{0, end, end, true};
  }
  const std::size_t close = line.find(line[0], 1);
  if (close == std::string_view::npos || close < 2 || close + 1 >= line.size() || line[close + 1] != ':') return {};
  // The words inside must make a plain key by themselves.
  if (close - 1 > kMaxKey || WordsEnd(line.substr(1, close - 1)) != close - 1) return {};
  if (close + 2 < line.size() && line[close + 2] != ' ') return {};
  return Key{1, close - 1, close + 1, false};
}

// True when libyaml starts a plain scalar at line[i] in block context: not
// a blank or an indicator, and "-", "?" and ":" only before a character
// that is not blank.
bool StartsPlain(std::string_view line, std::size_t i) {
  const auto c = static_cast<unsigned char>(line[i]);
  return c != ' ' && MayStartPlain(c, i + 1 == line.size() || line[i + 1] == ' ');
}

// "- " or a lone "-" at the start of `rest`: a sequence entry.
bool IsEntry(std::string_view rest) { return rest[0] == '-' && (rest.size() == 1 || rest[1] == ' '); }

// The end of the words of key characters parted by blanks that start at
// `p`, which must hold a character that may start a key. The text ends
// with a line feed, which stops the scan.
[[gnu::always_inline]] inline const unsigned char* KeyWordsEnd(const unsigned char* p) {
  for (++p;;) {
    while (kKey[*p] != 0) ++p;
    if (*p != ' ') return p;
    const auto* q = p + 1;
    while (*q == ' ') ++q;
    if (kKey[*q] == 0) return p;
    p = q;
  }
}

// True when a plain text of a key at `indent`, on the line that ends at
// `eol`, ends with that line: the next line is less indented than a
// continuation (and not blank, nor beyond ASCII where it starts), or there
// is none.
[[gnu::always_inline]] inline bool EndsPlainText(const unsigned char* eol, const unsigned char* end,
                                                 std::size_t indent) {
  const auto* q = eol + 1;
  if (q == end) return true;
  std::size_t k = 0;
  while (k <= indent && q[k] == ' ') ++k;
  return !(k > indent || q[k] == '\n' || q[k] >= 0x80);
}

class BlockReader {
 public:
  // Every mark the reader makes holds the byte offset at which its node
  // begins, which is what a document that keeps positions records: the
  // reading is the same with positions as without.
  BlockReader(std::string_view text, Document& doc, ReadOptions options)
      : c_(text), b_(doc, text, options), ends_with_lf_(!text.empty() && text.back() == '\n') {}

  bool Run() {
    while (!c_.AtEnd()) {
      switch (CommonLine()) {
        case Outcome::kRead:
          continue;
        case Outcome::kDecline:
          return false;
        case Outcome::kOther:
          break;
      }
      if (!c_.Load()) return false;
      const std::string_view line = c_.Line();
      const std::size_t col = c_.Indent();
      if (col == line.size() || line[col] == '#') {
        if (!c_.EndsPlainly()) return false;
        c_.Next();
        continue;
      }
      if (col == 0 && IsDocumentMarker(line)) {
        if (!Marker(line)) return false;
        continue;
      }
      if (closed_) return false;  // content after a root "{}" or "[]", or after "..."
      const bool entry = IsEntry(line.substr(col));
      if (depth_ == 0 && !entry && col == 0 && (line[0] == '{' || line[0] == '[')) {
        closed_ = true;
        if (!Flow(c_.start(), Mark{c_.start(), c_.line()})) return false;
        continue;
      }
      if (!Place(col, entry)) return false;
      if (!(entry ? Item(col) : Pair(col))) return false;
    }
    if (awaiting_) return false;  // an empty value, which libyaml places
    if (started_ && depth_ == 0 && !closed_) return false;  // "---" alone: a document of one empty text
    while (depth_ > 0) Close();
    return true;
  }

 private:
  struct Level {
    std::size_t col;  // the column of its keys or of its "-"
    bool seq;
  };

  const Level& Top() const { return levels_[depth_ - 1]; }

  // "---" before the document's first node (comments and blank lines may
  // come before it), or "..." after its last; either alone on its line but
  // for blanks and a comment. After "..." only comments and blank lines may
  // follow: the next document, if any, is left to libyaml.
  bool Marker(std::string_view line) {
    if (!RestIsBlank(line, 3) || !c_.EndsPlainly()) return false;
    if (line[0] == '-') {
      if (started_ || depth_ > 0 || closed_) return false;
      started_ = true;
    } else {
      if (ended_ || awaiting_ || (depth_ == 0 && !closed_)) return false;
      while (depth_ > 0) Close();
      ended_ = closed_ = true;
    }
    c_.Next();
    return true;
  }

  // Starts a collection whose first key or "-" stands at `col` of the loaded line.
  bool Open(NodeKind kind, std::size_t col) {
    if (depth_ == kMaxLevels) return false;
    if (!b_.Begin(kind, Mark{c_.start() + col, c_.line()})) return false;
    levels_[depth_++] = Level{col, kind == NodeKind::kSequence};
    return true;
  }
  void Close() {
    b_.End();
    --depth_;
  }

  // Opens and closes collections for a key (or with `entry`, a "-") at
  // `col` of the current line; false when it stands where neither belongs.
  [[gnu::always_inline]] bool Place(std::size_t col, bool entry) {
    if (depth_ == 0) return col == 0 && !entry && Open(NodeKind::kMapping, 0);
    if (awaiting_) {
      // The value of the last key: a mapping indented under it, or a
      // sequence at its column or indented under it.
      awaiting_ = false;
      if (entry ? col < Top().col : col <= Top().col) return false;
      return Open(entry ? NodeKind::kSequence : NodeKind::kMapping, col);
    }
    while (Top().col > col) Close();
    if (Top().col != col) return false;
    // A key at a sequence's column ends it. It must then stand at the column
    // of the mapping the sequence belongs to: it does when the sequence
    // stands at its key's column, and not when the sequence is indented
    // under its key, which takes nothing but entries there.
    if (Top().seq && !entry) {
      Close();
      return Top().col == col;
    }
    return Top().seq == entry;
  }

  enum class Outcome { kRead, kDecline, kOther };

  // Most lines are a key (after a "-" for an entry's first key) followed by
  // nothing or by a plain text of printable ASCII on that line alone, either
  // perhaps followed by a comment; or they are blank, or a comment alone. Such
  // a line is read here in one pass, each byte checked by the table that
  // scans it; for any other line nothing is changed and kOther sends it to
  // the general path, which reads every form. The scans stop at the line
  // feed that ends every line of a text ending with one; other texts take
  // the general path throughout.
  Outcome CommonLine() {
    if (!ends_with_lf_) return Outcome::kOther;
    const std::string_view text = c_.text();
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* const line = begin + c_.start();
    const auto* p = line;
    while (*p == ' ') ++p;
    if (*p == '\n' || *p == '#') return BlankOrComment(p, begin, end);
    const std::size_t col = std::size_t(p - line);
    const bool entry = p[0] == '-' && p[1] == ' ';
    if (entry) {
      p += 2;
      while (*p == ' ') ++p;
    }
    // The key, with words parted by blanks.
    const auto* const key = p;
    if (kKey[*p] != 1) return Outcome::kOther;
    p = KeyWordsEnd(p);
    if (*p != ':' || std::size_t(p - key) > kMaxKey) return Outcome::kOther;
    const auto* const key_end = p++;
    if (*p != ' ' && *p != '\n') return Outcome::kOther;  // "a:b"
    while (*p == ' ') ++p;
    // The text, if any: it ends at the line's end or at a comment, blanks
    // before either dropped.
    const auto* const value = p;
    const auto* last = p;
    bool comment = *p == '#';
    if (*p != '\n' && !comment) {
      if (kValue[*p] != 1 && !(kValue[*p] == 2 && kValue[p[1]] != 0)) return Outcome::kOther;
      for (;;) {
        while (end - p >= 8 && !EndsRun(Word(p))) p += 8;
        while (kValue[*p] != 0) ++p;
        if (*p == '\n') {
          last = p;
          break;
        }
        if (*p == ':') {
          // ":" before a blank or the line's end is left to the general path.
          if (kValue[p[1]] == 0 && p[1] != ':') return Outcome::kOther;
          ++p;
          continue;
        }
        if (*p != ' ') return Outcome::kOther;
        last = p;
        while (*p == ' ') ++p;
        if (*p == '\n') break;
        if (*p == '#') {
          comment = true;
          break;
        }
      }
    }
    // A comment of printable ASCII runs to the line's end; it also ends the
    // text, which then cannot continue on the next line.
    if (comment) {
      p = SkipPrintable(p, end);
      if (*p != '\n') return Outcome::kOther;
    }
    const auto* const eol = p;
    const std::size_t indent = entry ? std::size_t(key - line) : col;
    // A text must end with its line, unless a comment ends it.
    if (value != last && !comment && !EndsPlainText(eol, end, indent)) return Outcome::kOther;
    if (closed_ || !Place(col, entry)) return Outcome::kDecline;
    if (entry && !Open(NodeKind::kMapping, indent)) return Outcome::kDecline;
    const std::size_t at = c_.start();
    if (!b_.Slice(at + indent, std::size_t(key_end - key), Mark{at + indent, c_.line()}, true))
      return Outcome::kDecline;
    if (value == last) {
      awaiting_ = true;
    } else {
      const std::size_t v = std::size_t(value - begin);
      if (!b_.Slice(v, std::size_t(last - value), Mark{v, c_.line()}, true)) return Outcome::kDecline;
    }
    c_.Skip(std::size_t(eol - begin));
    return Outcome::kRead;
  }

  // A blank line, or a comment of printable ASCII on a line of its own,
  // whose first byte that is not a blank is at `p`.
  [[gnu::always_inline]] Outcome BlankOrComment(const unsigned char* p, const unsigned char* begin,
                                                 const unsigned char* end) {
    if (*p == '#') p = SkipPrintable(p, end);
    if (*p != '\n') return Outcome::kOther;
    c_.Skip(std::size_t(p - begin));
    return Outcome::kRead;
  }

  // A key at `col` of the loaded line and what follows it there.
  bool Pair(std::size_t col) {
    const std::string_view line = c_.Line();
    const Key key = KeyAt(line.substr(col));
    if (key.colon == 0) return false;
    if (!b_.Slice(c_.start() + col + key.from, key.length, Mark{c_.start() + col, c_.line()}, key.plain))
      return false;
    std::size_t i = col + key.colon + 1;
    if (RestIsBlank(line, i)) {
      // Nothing after the key on its line: its value follows below.
      if (!c_.EndsPlainly()) return false;
      awaiting_ = true;
      c_.Next();
      return true;
    }
    while (line[i] == ' ') ++i;
    return Value(c_.start() + i, Top().col, nullptr, Mark{c_.start() + i, c_.line()});
  }

  // A sequence entry whose "-" stands at `col`: a mapping whose first key
  // follows the "-" on its line, or a scalar or empty collection.
  bool Item(std::size_t col) {
    const std::string_view line = c_.Line();
    std::size_t i = col + 1;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size() || line[i] == '#' || IsEntry(line.substr(i))) return false;
    if (KeyAt(line.substr(i)).colon != 0) return Open(NodeKind::kMapping, i) && Pair(i);
    return Value(c_.start() + i, Top().col, nullptr, Mark{c_.start() + i, c_.line()});
  }

  // The value that starts at offset `at` of the loaded line. `tag` is the
  // tag already read before it, whose mark the node takes.
  bool Value(std::size_t at, std::size_t indent, const char* tag, Mark mark) {
    const std::string_view text = c_.text();
    std::string_view value;
    switch (text[at]) {
      case '\'':
      case '"':
        return ReadQuoted(c_, at, scratch_, value) && Emit(value, mark, false, tag);
      case '|':
        return tag == nullptr && ReadLiteral(c_, at, indent, scratch_, value) &&
               b_.Scalar(value, mark, false, nullptr, nullptr);
      case '[':
      case '{':
        return tag == nullptr && Flow(at, mark);
      case '!':
        return tag == nullptr && Tagged(at, indent);
      default:
        break;
    }
    const std::size_t i = at - c_.start();
    return StartsPlain(c_.Line(), i) && ReadPlain(c_, at, indent, scratch_, value) &&
           Emit(value, mark, true, tag);
  }

  // A scalar node for `value`, which is not copied when it is a slice of the text.
  bool Emit(std::string_view value, Mark mark, bool plain, const char* tag) {
    const auto from = reinterpret_cast<std::uintptr_t>(c_.text().data());
    const auto at = reinterpret_cast<std::uintptr_t>(value.data());
    if (tag == nullptr && !value.empty() && at >= from && at - from < c_.text().size())
      return b_.Slice(at - from, value.size(), mark, plain);
    return b_.Scalar(value, mark, plain, nullptr, tag);
  }

  // "!!binary" and the plain or quoted scalar after it on the same line.
  bool Tagged(std::size_t at, std::size_t indent) {
    const std::string_view line = c_.Line();
    std::size_t i = at - c_.start();
    constexpr std::string_view kHandle = "!!binary ";
    if (line.substr(i, kHandle.size()) != kHandle) return false;
    const Mark mark{at, c_.line()};
    i += kHandle.size();
    while (i < line.size() && line[i] == ' ') ++i;
    if (i == line.size() || line[i] == '#') return false;
    return Value(c_.start() + i, indent, kBinaryTag, mark);
  }

  // An empty flow collection, "[]" or "{}", at offset `at`, alone on the
  // rest of its line.
  bool Flow(std::size_t at, Mark mark) {
    const std::string_view line = c_.Line();
    const std::size_t i = at - c_.start();
    const bool seq = line[i] == '[';
    if (i + 1 >= line.size() || line[i + 1] != (seq ? ']' : '}') || !RestIsBlank(line, i + 2) ||
        !c_.EndsPlainly())
      return false;
    if (!b_.Begin(seq ? NodeKind::kSequence : NodeKind::kMapping, mark)) return false;
    b_.End();
    c_.Next();
    return true;
  }

  Cursor c_;
  TreeBuilder b_;
  std::string scratch_;
  Level levels_[kMaxLevels];
  std::size_t depth_ = 0;
  bool awaiting_ = false;  // the last key had nothing after it on its line
  bool closed_ = false;    // the root was an empty flow collection, or "..." ended the document
  bool started_ = false;   // "---" began the document
  bool ended_ = false;     // "..." ended it
  const bool ends_with_lf_;
};

}  // namespace

bool ReadBlockForm(std::string_view text, Document& doc, ReadOptions options) {
  // Spans need the ends of scalars, which libyaml's end marks give.
  if (options.spans || text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  Document built;
  BlockReader reader(text, built, options);
  if (!reader.Run()) return false;
  doc = std::move(built);
  return true;
}

}  // namespace platform::yaml::detail
