// The reader's fast front end for the common block-mapping form (see
// detail::ReadBlockForm in reader.hpp). Everything it accepts is a text the
// full parser reads without error into the same tree: the same nodes, in
// the same order, with the same lines, texts and plain flags. The character
// sets below leave out every YAML indicator that could change that, so when
// in doubt a text goes to the full parser instead.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "internal/platform/yaml/reader.hpp"
#include "internal/platform/yaml/tree_builder.hpp"

namespace platform::yaml::detail {

namespace {

// Nesting deeper than this goes to the full parser, which knows the limits.
constexpr std::size_t kMaxLevels = 64;
// The full parser refuses a key longer than 1024 characters; stay well below.
constexpr std::size_t kMaxKey = 128;

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsKeyStart(char c) { return IsAlnum(c) || c == '_'; }
bool IsKeyChar(char c) { return IsKeyStart(c) || c == '-' || c == '.' || c == '/'; }
bool IsValueChar(char c) { return IsKeyChar(c) || c == '~' || c == '+' || c == ':'; }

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

// After a key's ':' (rest starts with a space or is empty): where the value
// starts and its length; length 0 when the line holds no value (spaces or a
// comment). False when the rest is not a one-line plain value of the form.
bool ValueAfterKey(std::string_view rest, std::size_t& start, std::size_t& length) {
  std::size_t i = 0;
  while (i < rest.size() && rest[i] == ' ') ++i;
  start = i;
  length = 0;
  if (i == rest.size() || rest[i] == '#') return true;
  // '-' and '+' may open a plain text only when a letter, digit or '.' follows
  // (so "- x" stays a list entry), and ':' never opens one.
  char first = rest[i];
  bool opens =
      (IsValueChar(first) && first != ':' && first != '-' && first != '+') ||
      ((first == '-' || first == '+') && i + 1 < rest.size() && (IsAlnum(rest[i + 1]) || rest[i + 1] == '.'));
  if (!opens) return false;
  std::size_t end = i;  // one past the last character of the text so far
  while (i < rest.size()) {
    char c = rest[i];
    if (c == ' ') {
      std::size_t j = i;
      while (j < rest.size() && rest[j] == ' ') ++j;
      if (j == rest.size() || rest[j] == '#') break;  // trailing spaces, or a comment
      i = j;
      continue;
    }
    if (!IsValueChar(c)) return false;
    // ':' before a space or the line's end would start a mapping value.
    if (c == ':' && (i + 1 == rest.size() || !IsValueChar(rest[i + 1]))) return false;
    end = ++i;
  }
  length = end - start;
  return true;
}

}  // namespace

bool ReadBlockForm(std::string_view text, Document& doc) {
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return false;
  Document built;
  TreeBuilder b(built, text);
  std::vector<std::size_t> indents;  // the open mappings' key columns
  bool awaiting_value = false;       // the last key had nothing after it on its line
  std::size_t line = 0;
  for (std::size_t pos = 0; pos < text.size(); ++line) {
    std::size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view l = text.substr(pos, eol - pos);
    std::size_t at = pos;
    pos = eol + 1;
    // Line by line, so that a text in another form is declined at its first
    // such line instead of after a pass over all of it.
    for (char c : l) {
      if (c < ' ' || c > '~') return false;
    }
    std::size_t indent = l.find_first_not_of(' ');
    if (indent == std::string_view::npos || l[indent] == '#') continue;
    std::string_view entry = l.substr(indent);
    std::size_t key_end = KeyEnd(entry);
    if (key_end == 0) return false;
    Mark key_mark{at + indent, line};
    if (indents.empty() || awaiting_value) {
      // The first key of the top mapping, or of a mapping that is the last key's value.
      if (indents.empty() ? indent != 0 : indent <= indents.back()) return false;
      if (indents.size() >= kMaxLevels || !b.Start(NodeKind::kMapping, key_mark, nullptr, nullptr))
        return false;
      indents.push_back(indent);
    } else {
      while (indent < indents.back()) {
        b.End();
        indents.pop_back();
      }
      if (indent != indents.back()) return false;
    }
    if (!b.Scalar(entry.substr(0, key_end), key_mark, true, nullptr, nullptr)) return false;
    std::size_t start = 0;
    std::size_t length = 0;
    std::string_view rest = entry.substr(key_end + 1);
    if (!ValueAfterKey(rest, start, length)) return false;
    awaiting_value = length == 0;
    if (!awaiting_value) {
      Mark value_mark{key_mark.index + key_end + 1 + start, line};
      if (!b.Scalar(rest.substr(start, length), value_mark, true, nullptr, nullptr)) return false;
    }
  }
  if (awaiting_value) return false;
  for (; !indents.empty(); indents.pop_back()) b.End();
  doc = std::move(built);
  return true;
}

}  // namespace platform::yaml::detail
