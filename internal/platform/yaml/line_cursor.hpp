// The line cursor of the reader's fast front end (detail::ReadBlockForm):
// it walks a text line by line as libyaml counts lines, and checks each
// line's characters as it loads it, so that a text holding anything libyaml
// would read differently or refuse (control characters, tabs, CR, NEL,
// byte-order marks, invalid UTF-8) is declined at that line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::yaml::detail {

// How a line ends: a line feed, a line or paragraph separator (U+2028,
// U+2029, which libyaml counts as line breaks too) or the end of the text.
enum class LineEnd : std::uint8_t { kText, kLf, kLs, kPs };

// Walks a text line by line, checking each line's characters as it is
// loaded: printable ASCII, line feeds and well-formed UTF-8 of the printable
// characters libyaml reads, without tabs, CR, NEL or byte-order marks.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // True when no line is left.
  [[nodiscard]] bool AtEnd() const { return start_ >= text_.size(); }
  // Loads the line at the cursor; false when it holds a character outside
  // the accepted set. Loading the same line again costs nothing.
  [[nodiscard]] bool Load();
  // Moves past the loaded line and its break.
  void Next();
  // Moves past the current line, which a caller read and checked itself
  // without loading it: it ends at offset `end` with a line feed or the end
  // of the text.
  void Skip(std::size_t end) {
    if (end >= text_.size()) {
      start_ = text_.size();
    } else {
      start_ = end + 1;
      ++line_;
    }
  }

  [[nodiscard]] std::size_t start() const { return start_; }
  [[nodiscard]] std::size_t end() const { return end_; }
  [[nodiscard]] LineEnd ending() const { return ending_; }
  [[nodiscard]] std::size_t line() const { return line_; }
  [[nodiscard]] std::string_view text() const { return text_; }
  // The loaded line without its break, and the number of spaces it starts with.
  [[nodiscard]] std::string_view Line() const { return text_.substr(start_, end_ - start_); }
  [[nodiscard]] std::size_t Indent() const;
  // True when the loaded line ends with a line feed or the end of the text.
  [[nodiscard]] bool EndsPlainly() const { return ending_ == LineEnd::kLf || ending_ == LineEnd::kText; }

 private:
  std::string_view text_;
  std::size_t start_ = 0;                        // offset of the current line
  std::size_t end_ = 0;                          // offset of its break (or the text's end)
  std::size_t loaded_ = std::string_view::npos;  // start of the line last loaded
  std::size_t line_ = 0;                         // number of the current line, from 0
  LineEnd ending_ = LineEnd::kText;
};

// The first byte at or after `p`, before `end`, that is not printable
// ASCII (a line feed, a tab, any other control, or a byte of a longer
// character), or `end`.
[[nodiscard]] const unsigned char* SkipPrintable(const unsigned char* p, const unsigned char* end);

// True when a line read from its start is one of libyaml's document
// markers: "---" or "..." before a blank or the end of the line.
[[nodiscard]] inline bool IsDocumentMarker(std::string_view line) {
  return line.size() >= 3 && (line.starts_with("---") || line.starts_with("...")) &&
         (line.size() == 3 || line[3] == ' ');
}

// True when the rest of a line from `i` on is blank, or blanks and then a comment.
[[nodiscard]] bool RestIsBlank(std::string_view line, std::size_t i);

}  // namespace platform::yaml::detail
