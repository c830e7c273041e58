#include "internal/pkg/kestrovaconf/text_layout.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kestrovaconf {

namespace {

struct Line {
  std::size_t number = 0;  // from 1
  std::size_t begin = 0;
  std::size_t end = 0;   // before the line break
  std::size_t next = 0;  // after it
  std::size_t indent = 0;
  bool content = false;  // neither blank nor only a comment
};

bool Blank(char c) { return c == ' '; }

// The first line start from `pos` on (itself a line start) whose
// indentation is at most `column` blanks, or the text's end; `lines` is
// increased by the LFs passed. Each deeper line is passed by one search for
// its LF, as a block of a long list passes here line after line.
std::size_t NextLineAtMost(std::string_view text, std::size_t pos, std::size_t column, std::size_t& lines) {
  while (pos + column < text.size()) {
    std::size_t blanks = 0;
    while (blanks <= column && text[pos + blanks] == ' ') ++blanks;
    if (blanks <= column) return pos;
    const std::size_t nl = text.find('\n', pos + blanks);
    if (nl == std::string_view::npos) return text.size();
    ++lines;
    pos = nl + 1;
  }
  return pos;
}

// Whether the eight bytes at `p` are all ASCII and none is a CR, tested at
// once: most of a text is such bytes, and only a CR or a byte beyond ASCII
// can end a line before its LF or begin another kind of line break.
bool PlainAscii(const char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  constexpr std::uint64_t kEachByte = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  const std::uint64_t cr = w ^ (kEachByte * '\r');
  const std::uint64_t has_cr = (cr - kEachByte) & ~cr & kHighBits;
  return ((w & kHighBits) | has_cr) == 0;
}

class Scanner {
 public:
  Scanner(std::string_view text, const ScanFocus& focus, Layout& out)
      : text_(text),
        focus_(focus.section),
        focus_list_(focus.list),
        focus_entry_(focus.entry),
        ends_with_focus_(focus.ends_with_focus && !focus.section.empty()),
        out_(out) {}

  void Run() {
    out_.entries.reserve(text_.size() / 64 + 1);
    LayoutEntry root;
    root.begin = 0;
    root.end = text_.size();
    out_.entries.push_back(root);
    std::size_t k = NextContent();
    if (k < lines_.size() && IsMarker(k, "---")) {
      if (!OnlyComment(lines_[k].begin + 3, lines_[k].end))
        return Fail(k, "a document marker followed by content");
      next_ = k + 1;
      k = NextContent();
    }
    if (k < lines_.size()) {
      if (IsItem(k)) return Fail(k, "a list at the top of the file");
      Mapping(0, lines_[k].indent);
    }
    if (!out_.err.ok() || out_.partial) return;
    k = NextContent();
    if (k < lines_.size() && IsMarker(k, "...") && OnlyComment(lines_[k].begin + 3, lines_[k].end)) {
      // The document's end: only comments and blank lines may follow.
      out_.entries[0].end = lines_[k].begin;
      next_ = k + 1;
      if (std::size_t after = NextContent(); after < lines_.size()) return Fail(after, "a second document");
      return;
    }
    if (k < lines_.size()) {
      if (IsMarker(k, "---") || IsMarker(k, "...")) return Fail(k, "a second document or a document end");
      Fail(k, "indentation that does not fit the keys above it");
    }
  }

 private:
  void Fail(std::size_t k, std::string_view what) {
    FailAt(k < lines_.size() ? lines_[k].number : line_number_ + 1, what);
  }
  void FailAt(std::size_t number, std::string_view what) {
    if (!out_.err.ok()) return;
    out_.err = platform::Error("line " + std::to_string(number) + ": " + std::string(what));
  }

  // Splits the next line of the text into lines_, lines being split only as
  // the scan reaches them (a skipped block is never split). False at the
  // text's end or on a line the scan cannot take (the failure then set).
  bool SplitOne() {
    if (split_done_ || !out_.err.ok()) return false;
    std::size_t i = split_at_;
    if (i == 0 && text_.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    Line l;
    l.begin = i;
    l.number = ++line_number_;
    std::size_t j = i;
    const std::size_t lf = std::min(text_.find('\n', i), text_.size());
    while (j < lf && text_[j] != '\r') {
      if (j + 8 <= lf && PlainAscii(text_.data() + j)) {
        j += 8;
        continue;
      }
      unsigned char c = static_cast<unsigned char>(text_[j]);
      if ((c == 0xC2 && j + 1 < text_.size() && static_cast<unsigned char>(text_[j + 1]) == 0x85) ||
          (c == 0xE2 && j + 2 < text_.size() && static_cast<unsigned char>(text_[j + 1]) == 0x80 &&
           (static_cast<unsigned char>(text_[j + 2]) == 0xA8 || static_cast<unsigned char>(text_[j + 2]) == 0xA9))) {
        FailAt(l.number, "a line break other than LF or CR LF");
        return false;
      }
      ++j;
    }
    l.end = j;
    if (j < text_.size() && text_[j] == '\r') {
      if (j + 1 >= text_.size() || text_[j + 1] != '\n') {
        FailAt(l.number, "a line break other than LF or CR LF");
        return false;
      }
      if (first_break_) out_.line_break = "\r\n";
      l.next = j + 2;
    } else {
      l.next = j < text_.size() ? j + 1 : text_.size();
    }
    if (j < text_.size()) first_break_ = false;
    std::size_t p = l.begin;
    while (p < l.end && Blank(text_[p])) ++p;
    l.indent = p - l.begin;
    l.content = p < l.end && text_[p] != '#';
    if (l.content && text_[p] == '\t') {
      FailAt(l.number, "a tab in the indentation");
      return false;
    }
    if (p < l.end && p == l.begin && text_[p] == '%') {
      FailAt(l.number, "a directive");
      return false;
    }
    lines_.push_back(l);
    split_at_ = l.next;
    split_done_ = j >= text_.size();
    return true;
  }

  std::size_t NextContent() {
    for (;;) {
      if (next_ == lines_.size() && !SplitOne()) return lines_.size();
      if (lines_[next_].content) return next_;
      ++next_;
    }
  }

  char At(std::size_t i) const { return i < text_.size() ? text_[i] : '\n'; }

  bool IsMarker(std::size_t k, std::string_view marker) const {
    const Line& l = lines_[k];
    if (l.indent != 0 || text_.substr(l.begin, 3) != marker) return false;
    char c = At(l.begin + 3);
    return l.begin + 3 == l.end || c == ' ' || c == '\t';
  }

  // True when [from, to) holds only blanks and perhaps a comment after a blank
  // (or at `from` itself when `blank_before`).
  bool OnlyComment(std::size_t from, std::size_t to, bool blank_before = true) const {
    std::size_t p = from;
    while (p < to && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    if (p == to) return true;
    return text_[p] == '#' && (p > from || blank_before);
  }

  bool IsItem(std::size_t k) const {
    const Line& l = lines_[k];
    std::size_t p = l.begin + l.indent;
    return text_[p] == '-' && (p + 1 == l.end || text_[p + 1] == ' ' || text_[p + 1] == '\t');
  }

  // Reads the key that starts at `p` on line k, up to and past its colon.
  // Returns false (with the failure set) when the line is no simple key.
  bool Key(std::size_t k, std::size_t p, LayoutEntry& e) {
    const Line& l = lines_[k];
    e.key_begin = p;
    char c = text_[p];
    std::size_t q = p;
    if (c == '\'' || c == '"') {
      ++q;
      std::string key;
      for (;; ++q) {
        if (q >= l.end) {
          Fail(k, "a quoted key that does not end on its line");
          return false;
        }
        if (c == '"' && text_[q] == '\\') {
          Fail(k, "a key with an escape");
          return false;
        }
        if (text_[q] == c) {
          if (c == '\'' && q + 1 < l.end && text_[q + 1] == '\'') {
            key += '\'';
            ++q;
            continue;
          }
          break;
        }
        key += text_[q];
      }
      if (std::string_view raw = text_.substr(p + 1, q - p - 1); raw == key) {
        e.key = raw;
      } else {
        out_.decoded_keys.push_back(std::move(key));
        e.key = out_.decoded_keys.back();
      }
      ++q;
      while (q < l.end && text_[q] == ' ') ++q;
      if (q >= l.end || text_[q] != ':') {
        Fail(k, "a quoted text where a key was expected");
        return false;
      }
    } else {
      if (std::string_view("?:,[]{}#&*!|>%@`").find(c) != std::string_view::npos) {
        Fail(k, std::string("a line that begins with `") + c + "`");
        return false;
      }
      for (;; ++q) {
        if (q >= l.end) {
          Fail(k, "a line that is no `key: value`");
          return false;
        }
        if (text_[q] == '#' && (text_[q - 1] == ' ' || text_[q - 1] == '\t')) {
          Fail(k, "a line that is no `key: value`");
          return false;
        }
        if (text_[q] == ':' && (q + 1 == l.end || text_[q + 1] == ' ' || text_[q + 1] == '\t')) break;
      }
      std::size_t end = q;
      while (end > p && (text_[end - 1] == ' ' || text_[end - 1] == '\t')) --end;
      e.key = text_.substr(p, end - p);
      if (e.key == "<<") {
        Fail(k, "a merge key");
        return false;
      }
    }
    e.colon_end = q + 1;
    return true;
  }

  // Reads the value after the colon on line k.
  bool Value(std::size_t k, LayoutEntry& e) {
    const Line& l = lines_[k];
    std::size_t p = e.colon_end;
    while (p < l.end && (text_[p] == ' ' || text_[p] == '\t')) ++p;
    if (p == l.end || text_[p] == '#') {
      e.form = ValueForm::kNone;
      return true;
    }
    char c = text_[p];
    if (c == '&' || c == '*' || c == '!') {
      Fail(k, "an anchor, alias or tag");
      return false;
    }
    if (c == '|' || c == '>') {
      Fail(k, "a block scalar");
      return false;
    }
    e.value_begin = p;
    std::size_t q = p;
    if (c == '[' || c == '{') {
      int depth = 0;
      char quote = 0;
      for (; q < l.end; ++q) {
        char d = text_[q];
        if (quote) {
          if (d == quote) quote = 0;
          continue;
        }
        if (d == '\'' || d == '"') quote = d;
        else if (d == '[' || d == '{') ++depth;
        else if ((d == ']' || d == '}') && --depth == 0) break;
      }
      if (q >= l.end) {
        Fail(k, "a flow collection over several lines");
        return false;
      }
      e.form = ValueForm::kFlow;
      e.value_end = q + 1;
    } else if (c == '\'' || c == '"') {
      for (++q;; ++q) {
        if (q >= l.end) {
          Fail(k, "a quoted value over several lines");
          return false;
        }
        if (c == '"' && text_[q] == '\\') {
          ++q;
          continue;
        }
        if (text_[q] == c) {
          if (c == '\'' && q + 1 < l.end && text_[q + 1] == '\'') {
            ++q;
            continue;
          }
          break;
        }
      }
      e.form = ValueForm::kScalar;
      e.quoted = true;
      e.value_end = q + 1;
    } else {
      while (q < l.end && !(text_[q] == '#' && (text_[q - 1] == ' ' || text_[q - 1] == '\t'))) ++q;
      while (q > p && (text_[q - 1] == ' ' || text_[q - 1] == '\t')) --q;
      e.form = ValueForm::kScalar;
      e.value_end = q;
    }
    if (!OnlyComment(e.value_end, l.end, false)) {
      Fail(k, "text after a value");
      return false;
    }
    return true;
  }

  std::uint32_t Add(std::uint32_t parent, const LayoutEntry& e) {
    auto i = static_cast<std::uint32_t>(out_.entries.size());
    out_.entries.push_back(e);
    LayoutEntry& up = out_.entries[parent];
    if (up.last_child == kNoEntry) up.first_child = i;
    else out_.entries[up.last_child].next_sibling = i;
    up.last_child = i;
    ++up.child_count;
    return i;
  }

  // The keys of a block mapping at column `indent`, into `parent`.
  void Mapping(std::uint32_t parent, std::size_t indent) {
    while (out_.err.ok() && !out_.partial) {
      std::size_t k = NextContent();
      if (k >= lines_.size() || lines_[k].indent < indent || IsItem(k) || IsMarker(k, "---") || IsMarker(k, "..."))
        return;
      if (lines_[k].indent > indent) return Fail(k, "indentation that does not fit the keys above it");
      next_ = k + 1;
      Entry(parent, k, lines_[k].begin + indent);
    }
  }

  // The key at byte `p` of line k (already taken) and its value or nested block.
  void Entry(std::uint32_t parent, std::size_t k, std::size_t p) {
    LayoutEntry e;
    e.line = lines_[k].number;
    e.begin = lines_[k].begin;
    e.indent = p - lines_[k].begin;
    e.end = lines_[k].next;
    if (!Key(k, p, e) || !Value(k, e)) return;
    std::uint32_t i = Add(parent, e);
    std::size_t indent = out_.entries[i].indent;
    if (parent == 0 && !focus_.empty() && out_.entries[i].key != focus_) return Skip(i, k);
    std::size_t n = NextContent();
    if (out_.entries[i].form != ValueForm::kNone) {
      if (n < lines_.size() && lines_[n].indent > indent) Fail(n, "a value over several lines");
      return;
    }
    if (n >= lines_.size()) return;
    bool item = IsItem(n);
    // A list may stand at its key's own column; a mapping must be deeper.
    bool item_of_this_key = item && (lines_[n].indent > indent || (lines_[n].indent == indent && !ParentIsItem(parent)));
    if (item_of_this_key) {
      out_.entries[i].children_are_items = true;
      // The list of the focus, whose other entries are only delimited.
      const bool focused = focus_entry_ != ScanFocus::kAll && parent != 0 && out_.entries[parent].key == focus_ &&
                           IsTopLevel(parent) && out_.entries[i].key == focus_list_;
      List(i, lines_[n].indent, focused ? focus_entry_ : ScanFocus::kAll);
    } else if (!item && lines_[n].indent > indent) {
      Mapping(i, lines_[n].indent);
    }
    Close(i);
    // The focus's block, read to its end, ends a scan that ends with it.
    if (ends_with_focus_ && parent == 0 && out_.err.ok() && focus_entry_ == ScanFocus::kAll)
      out_.partial = true;
  }

  // Delimits the block of top-level entry i (on line k) without reading it:
  // the lines deeper than its key, and list entries at its column.
  void Skip(std::uint32_t i, std::size_t k) {
    LayoutEntry& e = out_.entries[i];
    e.skipped = true;
    e.end = lines_[k].next;
    // The lines are looked at in the text itself, not split: a long block
    // costs a pass over its bytes and nothing more.
    std::size_t pos = split_at_;
    while (!split_done_ && next_ == lines_.size() && pos < text_.size()) {
      if (e.indent == 0 && e.content_indent != 0 && text_[pos] == ' ') {
        pos = SkipIndented(pos, e);
        continue;
      }
      std::size_t nl = text_.find('\n', pos);
      std::size_t next = nl == std::string_view::npos ? text_.size() : nl + 1;
      std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
      if (end > pos && text_[end - 1] == '\r') --end;
      std::size_t p = pos;
      while (p < end && text_[p] == ' ') ++p;
      if (p < end && text_[p] != '#') {
        std::size_t indent = p - pos;
        bool item = text_[p] == '-' && (p + 1 == end || text_[p + 1] == ' ' || text_[p + 1] == '\t');
        bool marker = indent == 0 && (text_.substr(p, 3) == "---" || text_.substr(p, 3) == "...");
        // The first line outside the block is split as usual.
        if (indent < e.indent || (indent == e.indent && !item) || marker) break;
        if (e.content_indent == 0 && !item) e.content_indent = indent;
        e.end = next;
      }
      pos = next;
      ++line_number_;
      split_at_ = next;
      split_done_ = nl == std::string_view::npos;
    }
  }

  // Skips the lines from `pos` (a line start) that begin with a blank, all
  // inside the block of top-level entry `e` at column 0, looking at each
  // line's first byte only, as a long block has many: the last of them that
  // holds more than blanks and a comment ends the block so far. Returns the
  // start of the first line that does not begin with a blank, or the text's
  // end; the lines skipped are counted, as Skip counts them one by one.
  std::size_t SkipIndented(std::size_t pos, LayoutEntry& e) {
    const std::size_t from = pos;
    std::size_t lines = 0;
    pos = NextLineAtMost(text_, pos, 0, lines);
    if (pos == text_.size() && text_.back() != '\n') {
      ++lines;  // the last line, which has no break
      split_done_ = true;
    }
    line_number_ += lines;
    split_at_ = pos;
    e.end = LastContentEnd(from, pos, e.end);
    return pos;
  }

  // Delimits list entry i, whose "-" line was the last taken, without reading
  // it: the lines deeper than its "-" belong to it.
  void SkipItem(std::uint32_t i) {
    LayoutEntry& e = out_.entries[i];
    e.skipped = true;
    std::size_t pos = split_at_;
    while (!split_done_ && next_ == lines_.size() && pos < text_.size()) {
      const std::size_t from = pos;
      std::size_t lines = 0;
      pos = NextLineAtMost(text_, pos, e.indent, lines);
      if (pos == text_.size() && pos > from && text_.back() != '\n') {
        ++lines;
        split_done_ = true;
      }
      line_number_ += lines;
      split_at_ = pos;
      if (pos > from) {
        e.end = LastContentEnd(from, pos, e.end);
        continue;
      }
      // A line at the "-"'s column or left of it: a comment or blank line
      // is passed over; anything else ends the entry.
      const std::size_t nl = text_.find('\n', pos);
      const std::size_t next = nl == std::string_view::npos ? text_.size() : nl + 1;
      std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
      if (end > pos && text_[end - 1] == '\r') --end;
      std::size_t p = pos;
      while (p < end && text_[p] == ' ') ++p;
      if (p < end && text_[p] != '#') break;
      pos = next;
      ++line_number_;
      split_at_ = next;
      split_done_ = nl == std::string_view::npos;
    }
  }

  // In a scan that ends with its focus, the entries of `parent`'s list (its
  // "-" at column `indent`) from number `number` up to the focus entry `only`,
  // when the text holds that many more, are delimited by searching the text
  // for their "-" lines at that column alone; their other lines are neither
  // split nor looked at, and each entry ends where the next begins. Nothing
  // before the focus is read in such a scan but to find the focus, and what
  // the scan makes of the focus is proved by the reader (an entry of another
  // list found here puts the focus where the reader has none). Returns the
  // number of the next entry: `only`, or `number` when the text holds too
  // few such lines, which the scan then reads as usual.
  std::size_t TakeItemsBefore(std::uint32_t parent, std::size_t indent, std::size_t number,
                              std::size_t only) {
    if (!out_.err.ok() || split_done_ || next_ != lines_.size() || split_at_ == 0) return number;
    std::vector<std::size_t> begins;
    std::vector<std::size_t> lines;
    // split_at_ is a line start: the entry there is found from the LF before it.
    std::size_t lf = split_at_ - 1;
    std::size_t breaks = 0;
    for (std::size_t n = number; n <= only; ++n) {
      if (n > number || !DashLineAfter(lf, indent)) lf = NextDashLine(lf, indent, breaks);
      if (lf == std::string_view::npos) return number;
      begins.push_back(lf + 1);
      lines.push_back(line_number_ + 1 + breaks);
    }
    for (std::size_t i = 0; i + 1 < begins.size(); ++i) {
      LayoutEntry e;
      e.item = true;
      e.skipped = true;
      e.line = lines[i];
      e.begin = begins[i];
      e.end = begins[i + 1];
      e.indent = indent;
      e.key_begin = begins[i] + indent;
      e.colon_end = e.key_begin + 1;
      Add(parent, e);
    }
    line_number_ = lines.back() - 1;
    split_at_ = begins.back();
    return only;
  }

  // Whether the LF at `lf` is followed by a list entry's line: `indent`
  // blanks and a "-" that ends the line or a blank follows.
  bool DashLineAfter(std::size_t lf, std::size_t indent) const {
    const std::size_t start = lf + 1;
    const std::size_t dash = start + indent;
    if (dash >= text_.size() || text_[dash] != '-') return false;
    if (dash + 1 < text_.size() && text_[dash + 1] != ' ' && text_[dash + 1] != '\t' &&
        text_[dash + 1] != '\n' && text_[dash + 1] != '\r')
      return false;
    for (std::size_t i = 0; i < indent; ++i)
      if (text_[start + i] != ' ') return false;
    return true;
  }

  // The first LF after the one at `lf` that a list entry's line at column
  // `indent` follows (DashLineAfter); npos when none does. `breaks` counts
  // the LFs passed, the one returned included.
  std::size_t NextDashLine(std::size_t lf, std::size_t indent, std::size_t& breaks) const {
    const auto dash_after = [&](std::size_t q) { return DashLineAfter(q, indent); };
    std::size_t from = lf + 1;
#ifdef __SSE2__
    // Sixteen bytes at a time (every x86-64 has SSE2): a mask of their LFs.
    const __m128i lf16 = _mm_set1_epi8('\n');
    for (; from + 16 <= text_.size(); from += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + from));
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf16)));
      while (mask != 0) {
        const std::size_t q = from + static_cast<std::size_t>(__builtin_ctz(mask));
        mask &= mask - 1;
        ++breaks;
        if (dash_after(q)) return q;
      }
    }
#endif
    for (; from < text_.size(); ++from) {
      if (text_[from] != '\n') continue;
      ++breaks;
      if (dash_after(from)) return from;
    }
    return std::string_view::npos;
  }

  // The end (past its break) of the last line in [from, to) that holds more
  // than blanks and a comment; `otherwise` when none does.
  std::size_t LastContentEnd(std::size_t from, std::size_t to, std::size_t otherwise) const {
    for (std::size_t next = to; next > from;) {
      std::size_t begin = next - 1;  // the line's last byte, its LF if it has one
      while (begin > from && text_[begin - 1] != '\n') --begin;
      std::size_t end = next;
      if (text_[end - 1] == '\n') --end;
      if (end > begin && text_[end - 1] == '\r') --end;
      std::size_t p = begin;
      while (p < end && text_[p] == ' ') ++p;
      if (p < end && text_[p] != '#') return next;
      next = begin;
    }
    return otherwise;
  }

  // Whether `parent` is a list entry whose keys start on its own line, where a
  // "-" at a key's column begins the next entry of the outer list.
  bool ParentIsItem(std::uint32_t parent) const { return out_.entries[parent].item; }

  void Close(std::uint32_t i) {
    LayoutEntry& e = out_.entries[i];
    if (e.last_child != kNoEntry) e.end = out_.entries[e.last_child].end;
  }

  // Whether entry i is a key of the root mapping.
  bool IsTopLevel(std::uint32_t i) const {
    for (std::uint32_t c = out_.entries[0].first_child; c != kNoEntry; c = out_.entries[c].next_sibling)
      if (c == i) return true;
    return false;
  }

  // The entries of a block list whose "-" stand at column `indent`; with
  // `only`, only that entry (from 0) is read, the others delimited.
  void List(std::uint32_t parent, std::size_t indent, std::size_t only = ScanFocus::kAll) {
    for (std::size_t number = 0; out_.err.ok() && !out_.partial; ++number) {
      std::size_t k = NextContent();
      if (k >= lines_.size() || lines_[k].indent < indent || (lines_[k].indent == indent && !IsItem(k))) return;
      if (lines_[k].indent > indent) return Fail(k, "indentation that does not fit the list above it");
      next_ = k + 1;
      const Line& l = lines_[k];
      LayoutEntry e;
      e.item = true;
      e.line = l.number;
      e.begin = l.begin;
      e.end = l.next;
      e.indent = indent;
      e.key_begin = l.begin + indent;
      e.colon_end = e.key_begin + 1;
      std::uint32_t i = Add(parent, e);
      if (only != ScanFocus::kAll && number != only) {
        SkipItem(i);
        if (ends_with_focus_ && number < only) number = TakeItemsBefore(parent, indent, number + 1, only) - 1;
        continue;
      }
      std::size_t p = l.begin + indent + 1;
      while (p < l.end && (text_[p] == ' ' || text_[p] == '\t')) ++p;
      if (p == l.end || text_[p] == '#') {
        std::size_t n = NextContent();
        if (n < lines_.size() && lines_[n].indent > indent) {
          if (IsItem(n)) return Fail(n, "a list inside a list");
          out_.entries[i].content_indent = lines_[n].indent;
          Mapping(i, lines_[n].indent);
        }
      } else if (text_[p] == '{' || text_[p] == '[') {
        // An entry written as a flow collection ("- {}"), kept whole.
        if (!Value(k, out_.entries[i])) return;
      } else {
        if (text_[p] == '-' && (p + 1 == l.end || text_[p + 1] == ' ')) return Fail(k, "a list inside a list");
        std::size_t column = p - l.begin;
        out_.entries[i].content_indent = column;
        Entry(i, k, p);
        Mapping(i, column);
      }
      Close(i);
      // The focus's entry, read to its end, ends a scan that ends with it.
      if (ends_with_focus_ && number == only && out_.err.ok()) out_.partial = true;
    }
  }

  std::string_view text_;
  std::string_view focus_;
  std::string_view focus_list_;
  std::size_t focus_entry_ = ScanFocus::kAll;
  bool ends_with_focus_ = false;
  Layout& out_;
  std::vector<Line> lines_;
  std::size_t next_ = 0;
  // Where the next line to split begins, whether the text has no more, the
  // number of the last line split or skipped, and whether no break is seen yet.
  std::size_t split_at_ = 0;
  bool split_done_ = false;
  std::size_t line_number_ = 0;
  bool first_break_ = true;
};

}  // namespace

std::uint32_t Layout::Find(std::uint32_t parent, std::string_view key, bool* repeated) const {
  std::uint32_t found = kNone;
  if (repeated) *repeated = false;
  if (parent == kNone) return kNone;
  for (std::uint32_t c = entries[parent].first_child; c != kNone; c = entries[c].next_sibling) {
    if (entries[c].item || entries[c].key != key) continue;
    if (found != kNone) {
      if (repeated) *repeated = true;
      return found;
    }
    found = c;
  }
  return found;
}

std::uint32_t Layout::Child(std::uint32_t parent, std::size_t n) const {
  std::uint32_t c = entries[parent].first_child;
  for (; c != kNone && n > 0; --n) c = entries[c].next_sibling;
  return c;
}

Layout ScanLayout(std::string_view text, std::string_view focus) { return ScanLayout(text, ScanFocus{focus, {}}); }

Layout ScanLayout(std::string_view text, const ScanFocus& focus) {
  Layout out;
  Scanner(text, focus, out).Run();
  return out;
}

}  // namespace kestrovaconf
