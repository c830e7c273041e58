// The reader's fast front end for the block form the configuration writer
// produces (see detail::ReadBlockForm in reader.hpp): its structure, that is
// block mappings nested by indentation, sequences at their key's column, the
// empty flow collections and the one tag. The scalars themselves are read in
// block_scalars.cpp. Everything it accepts is a text libyaml reads without
// error into the same tree: the same nodes, in the same order, with the same
// lines, texts, tags and plain flags. Whatever it is not sure of, it declines,
// and the text goes to libyaml instead.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "internal/platform/yaml/block_scalars.hpp"
#include "internal/platform/yaml/reader.hpp"
#include "internal/platform/yaml/tree_builder.hpp"

namespace platform::yaml::detail {

namespace {

// Nesting deeper than this goes to libyaml, which knows the limits.
constexpr std::size_t kMaxLevels = 64;
// libyaml refuses a key longer than 1024 characters; stay well below.
constexpr std::size_t kMaxKey = 128;
// The writer's one tag, for texts that are not UTF-8, in its full form.
constexpr char kBinaryTag[] = "tag:yaml.org,2002:binary";

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsKeyStart(char c) { return IsAlnum(c) || c == '_'; }
bool IsKeyChar(char c) { return IsKeyStart(c) || c == '-' || c == '.' || c == '/'; }

// The end of the plain key that starts `line`, when a ':' ends it and a
// space or the end of the line follows; 0 when the line is not such a key.
// Words of the key may be parted by spaces ("range start").
std::size_t KeyEnd(std::string_view line) {
  if (line.empty() || !IsKeyStart(line[0])) return 0;
  std::size_t i = 1;
  while (i < line.size()) {
    if (IsKeyChar(line[i])) {
      ++i;
      continue;
    }
    if (line[i] != ' ') break;
    std::size_t j = i;
    while (j < line.size() && line[j] == ' ') ++j;
    if (j == line.size() || !IsKeyChar(line[j])) break;
    i = j;
  }
  if (i > kMaxKey || i >= line.size() || line[i] != ':') return 0;
  if (i + 1 < line.size() && line[i + 1] != ' ') return 0;
  return i;
}

// True when libyaml starts a plain scalar at line[i] in block context: not
// an indicator, and "-", "?" and ":" only before a character that is not blank.
bool StartsPlain(std::string_view line, std::size_t i) {
  switch (line[i]) {
    case '-':
    case '?':
    case ':':
      return i + 1 < line.size() && line[i + 1] != ' ';
    case ' ':
    case ',':
    case '[':
    case ']':
    case '{':
    case '}':
    case '#':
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
      return false;
    default:
      return true;
  }
}

// "- " or a lone "-" at the start of `rest`: a sequence entry.
bool IsEntry(std::string_view rest) { return rest[0] == '-' && (rest.size() == 1 || rest[1] == ' '); }

class BlockReader {
 public:
  BlockReader(std::string_view text, Document& doc) : c_(text), b_(doc, text) {}

  bool Run() {
    while (!c_.AtEnd()) {
      if (!c_.Load()) return false;
      const std::string_view line = c_.Line();
      const std::size_t col = c_.Indent();
      if (col == line.size() || line[col] == '#') {
        if (!c_.EndsPlainly()) return false;
        c_.Next();
        continue;
      }
      if (closed_) return false;  // content after a root "{}" or "[]"
      const bool entry = IsEntry(line.substr(col));
      if (depth_ == 0) {
        if (col != 0 || entry) return false;
        if (line[0] == '{' || line[0] == '[') {
          closed_ = true;
          if (!Flow(c_.start(), Mark{c_.start(), c_.line()})) return false;
          continue;
        }
        if (!Open(NodeKind::kMapping, 0)) return false;
      } else if (awaiting_) {
        // The value of the last key: a mapping indented under it, or a
        // sequence at its column.
        awaiting_ = false;
        if (entry ? col != Top().col : col <= Top().col) return false;
        if (!Open(entry ? NodeKind::kSequence : NodeKind::kMapping, col)) return false;
      } else {
        while (Top().col > col) Close();
        if (Top().col != col) return false;
        // A key at a sequence's column ends it: the sequence is the value
        // of a key of the mapping at the same column.
        if (Top().seq && !entry) Close();
        if (Top().seq != entry) return false;
      }
      if (!(entry ? Item(col) : Pair(col))) return false;
    }
    if (awaiting_) return false;  // an empty value, which libyaml places
    while (depth_ > 0) Close();
    return true;
  }

 private:
  struct Level {
    std::size_t col;  // the column of its keys or of its "-"
    bool seq;
  };

  const Level& Top() const { return levels_[depth_ - 1]; }

  // Starts a collection whose first key or "-" stands at `col` of the loaded line.
  bool Open(NodeKind kind, std::size_t col) {
    if (depth_ == kMaxLevels) return false;
    if (!b_.Start(kind, Mark{c_.start() + col, c_.line()}, nullptr, nullptr)) return false;
    levels_[depth_++] = Level{col, kind == NodeKind::kSequence};
    return true;
  }
  void Close() {
    b_.End();
    --depth_;
  }

  // A key at `col` of the loaded line and what follows it there.
  bool Pair(std::size_t col) {
    const std::string_view line = c_.Line();
    const std::size_t key_end = KeyEnd(line.substr(col));
    if (key_end == 0) return false;
    if (!b_.Scalar(line.substr(col, key_end), Mark{c_.start() + col, c_.line()}, true, nullptr, nullptr))
      return false;
    std::size_t i = col + key_end + 1;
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
    if (KeyEnd(line.substr(i)) != 0) return Open(NodeKind::kMapping, i) && Pair(i);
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
        return ReadQuoted(c_, at, scratch_, value) && b_.Scalar(value, mark, false, nullptr, tag);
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
           b_.Scalar(value, mark, true, nullptr, tag);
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
    if (!b_.Start(seq ? NodeKind::kSequence : NodeKind::kMapping, mark, nullptr, nullptr)) return false;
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
  bool closed_ = false;    // the root was an empty flow collection
};

}  // namespace

bool ReadBlockForm(std::string_view text, Document& doc) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  Document built;
  BlockReader reader(text, built);
  if (!reader.Run()) return false;
  doc = std::move(built);
  return true;
}

}  // namespace platform::yaml::detail
