// Lines and columns of a text, as libyaml's marks count them: the one rule
// of what a line break is, and an index that turns byte offsets into
// positions (and back) and gives a line's text.
//
// A line break is LF, CR LF (one break), a lone CR, NEL (U+0085), LS
// (U+2028) or PS (U+2029) in UTF-8. A column counts characters from 1: the
// bytes that are not UTF-8 continuation bytes; a byte-order mark at the
// start of the text takes no column, as libyaml skips it before its marks.
//
//   LineIndex lines(text);
//   Position at = lines.PositionOf(offset);     // {line, column}, from 1
//   std::string_view shown = lines.Line(at.line);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/platform/yaml/finding.hpp"

namespace platform::yaml {

// The length in bytes of the line break that begins at byte i of `text`
// (2 for CR LF), 0 when none begins there or i is past the text.
[[nodiscard]] std::size_t LineBreakAt(std::string_view text, std::size_t i);

// The line starts of one text, found as far as they are asked for (the
// first question about the end of a text scans all of it, later ones
// nothing), so that a caller that asks about places near the start pays
// for those lines only. The first question also looks once over the whole
// text, eight bytes at a time, for CR and bytes beyond ASCII: a text with
// neither, as most are, has its breaks found by a search for LF and its
// columns counted in bytes. It refers to the text, which must outlive it.
// A text of n line breaks has n + 1 lines; the last is empty when the text
// ends with a break. A reader that walks the text's lines may give it the
// line starts it meets (NoteLine), so that they need not be searched for.
// The index keeps its line starts in 32 bits, as the reader refuses texts
// of 4 GiB or more: of a larger text it indexes the first 4 GiB - 1 bytes.
class LineIndex {
 public:
  static constexpr std::size_t kMaxText = ~std::uint32_t(0);

  explicit LineIndex(std::string_view text) : text_(text.substr(0, kMaxText)) {}

  // Line `k` (from 0) starts at byte `start`, as a reader that walks the
  // text's lines met it: taken when it is the next line the index would
  // find (the lines before it are found first when some were not given),
  // so that the index need not search for it; ignored otherwise.
  void NoteLine(std::size_t k, std::size_t start) const {
    if (k == starts_.size() && scanned_ <= start && starts_.back() < start && start <= text_.size()) {
      starts_.push_back(std::uint32_t(start));
      scanned_ = start;
    } else if (k > starts_.size()) {
      NoteLineAfterGap(k, start);
    }
  }

  // The position of byte `offset` (clamped to the text's size); the text's
  // size gives the place just past its last character. An offset inside a
  // line break stands on the line the break ends, just past its last
  // character.
  [[nodiscard]] Position PositionOf(std::size_t offset) const {
    // Inline for the common question, as a reader with positions asks one
    // for nearly every node: a plain text and an offset on the line of the
    // last question or the next, both with known ends.
    if (plain_ == Plainness::kPlain) {
      for (std::size_t k = last_; k < last_ + 2 && k + 1 < starts_.size(); ++k)
        if (starts_[k] <= offset && offset < starts_[k + 1]) {
          last_ = k;
          return Position{k + 1, offset - starts_[k] + 1};
        }
    }
    return PositionOfAny(offset);
  }
  // The byte offset of `at` (line and column from 1, as the marks give
  // them): the start of its line and `at.column - 1` characters on, held to
  // the line's end; the text's size for a line past its last.
  [[nodiscard]] std::size_t OffsetOf(Position at) const;
  // The text of line `line` (from 1) without its break; "" for a line the
  // text does not have.
  [[nodiscard]] std::string_view Line(std::size_t line) const;
  // The number of lines and the position just past the last character.
  [[nodiscard]] std::size_t line_count() const;
  [[nodiscard]] Position End() const { return PositionOf(text_.size()); }

 private:
  enum class Plainness : unsigned char { kUnknown, kPlain, kOther };

  // PositionOf() of any offset.
  [[nodiscard]] Position PositionOfAny(std::size_t offset) const;
  // Finds line starts until one lies beyond `offset`, or `lines` are known,
  // or the text is searched to its end.
  void ScanTo(std::size_t offset, std::size_t lines) const;
  // NoteLine() of a line after lines the index has not found yet.
  void NoteLineAfterGap(std::size_t k, std::size_t start) const;
  // The index in starts_ of the line holding `offset` (found by ScanTo).
  [[nodiscard]] std::size_t LineHolding(std::size_t offset) const;
  // The characters of [from, to) on one line.
  [[nodiscard]] std::size_t Characters(std::size_t from, std::size_t to) const;
  // The end of line k (index in starts_) without its break.
  [[nodiscard]] std::size_t LineEnd(std::size_t k) const;
  // True when the text holds no CR and no byte beyond ASCII: its breaks
  // are its LFs and its characters its bytes (found once, when first asked).
  [[nodiscard]] bool Plain() const {
    if (plain_ == Plainness::kUnknown) FindPlainness();
    return plain_ == Plainness::kPlain;
  }
  void FindPlainness() const;

  std::string_view text_;
  mutable std::vector<std::uint32_t> starts_{0};  // offset of each line found so far
  mutable std::size_t scanned_ = 0;             // bytes before it have been searched for breaks
  mutable Plainness plain_ = Plainness::kUnknown;
  mutable std::size_t last_ = 0;                // the line of the last lookup, as lookups mostly go forward
  // The last position found: its line (index in starts_), its offset and
  // the characters before it on its line.
  mutable std::size_t counted_line_ = ~std::size_t(0);
  mutable std::size_t counted_to_ = 0;
  mutable std::size_t counted_ = 0;
};

}  // namespace platform::yaml
