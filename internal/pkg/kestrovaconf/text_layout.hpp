// Where things stand in a hand-written configuration text, in bytes: each
// block mapping key with the span of its line, of its value and of its
// nested block, and each block list entry, so that an edit can change a value's
// bytes and leave every other byte as it was.
//
// Only the block forms that hand-written files use are taken: keys plain or
// quoted on one line, values plain or quoted on one line or a nested block,
// lists of mappings ("- key: value"), comments anywhere, LF or CR LF line
// breaks, one leading "---" and one closing "...". A value written as a flow collection ("[]",
// "{port: 1}") is kept as one opaque value. Anything else (anchors, aliases,
// tags, merge keys, block or multi-line scalars, nested lists, tabs in the
// indentation, other line breaks, several documents) makes the scan fail with
// the line it met it on, and nothing may then be edited.
//
//   Layout l = ScanLayout(text);
//   if (!l.err.ok()) return Refuse(l.err);
//   const LayoutEntry* port = l.Find(l.Find(0, "kestrova"), "port");
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/error.hpp"

namespace kestrovaconf {

// How a key's value is written on the key's own line.
enum class ValueForm {
  kNone,    // nothing after the colon but a comment: a nested block follows, or the value is null
  kScalar,  // a plain or quoted scalar
  kFlow,    // a flow collection, on this line
};

inline constexpr std::uint32_t kNoEntry = ~std::uint32_t(0);

struct LayoutEntry {
  // The key as the reader gives it (quotes removed; a view of the text or of
  // the layout's own copy); empty for a list entry.
  std::string_view key;
  bool item = false;  // a list entry ("- ...")
  std::size_t line = 0;   // the line of the key or of the "-", from 1
  // The start of the entry's first line, and the end of its last line (past
  // its line break, or the text's end); lines after the last key or entry of
  // a nested block, comments included, are not part of it.
  std::size_t begin = 0;
  std::size_t end = 0;
  // Byte columns from the line's start: of the key (or of the "-"), and for
  // an entry of the first key of its mapping (0 when it has none).
  std::size_t indent = 0;
  std::size_t content_indent = 0;
  // The key's byte offset, and the offset just past its colon (for an entry,
  // just past the "-").
  std::size_t key_begin = 0;
  std::size_t colon_end = 0;
  ValueForm form = ValueForm::kNone;
  // The value's bytes, quotes included (kScalar and kFlow), and whether it is quoted.
  std::size_t value_begin = 0;
  std::size_t value_end = 0;
  bool quoted = false;
  // The nested block: keys of a mapping, or entries of a list (items), as the
  // first and last child, each child's next sibling, and their count.
  std::uint32_t first_child = kNoEntry;
  std::uint32_t last_child = kNoEntry;
  std::uint32_t next_sibling = kNoEntry;
  std::uint32_t child_count = 0;
  bool children_are_items = false;
  // A top-level entry outside the scan's focus: its block is delimited
  // (`end`; `content_indent` the column of its first nested key) but not
  // read, and it has no children.
  bool skipped = false;
};

struct Layout {
  // entries[0] is the root mapping (begin 0, end the text's end or the
  // start of a "..." line that ends the document).
  std::vector<LayoutEntry> entries;
  // The line break the text uses ("\n", or "\r\n" when its first break is one).
  std::string_view line_break = "\n";
  // The first construct that cannot be edited in place, with its line.
  platform::Error err;
  // The scan ended with its focus (ScanFocus::ends_with_focus), and the
  // focus was found: the text after it was not looked at.
  bool partial = false;
  // Keys whose text differs from their bytes (quoted with a doubled quote).
  std::deque<std::string> decoded_keys;

  // The child of mapping entry `parent` with `key`; kNone when it has none.
  // `repeated` is set when the key is given more than once there.
  static constexpr std::uint32_t kNone = kNoEntry;
  [[nodiscard]] std::uint32_t Find(std::uint32_t parent, std::string_view key, bool* repeated = nullptr) const;
  // Child `n` (from 0) of entry `parent`; kNone past the last.
  [[nodiscard]] std::uint32_t Child(std::uint32_t parent, std::size_t n) const;
};

// Scans `text`. With a `focus`, only the block of that top-level key is read
// in full (and only its problems fail the scan); the other top-level keys are
// read with their values and their blocks delimited. On failure `err` is set
// and `entries` is to be ignored.
[[nodiscard]] Layout ScanLayout(std::string_view text, std::string_view focus = {});

// What of a text a scan reads in full: the block of top-level key `section`
// and, when `list` is given, of the list under that key's key `list` only
// entry number `entry` (from 0); the list's other entries are delimited, with
// their lines, but not read (they have no children), as in a long list only
// the entry being edited needs its keys.
//
// With `ends_with_focus`, the scan ends where the focus's block ends (with
// an entry, where that entry ends): nothing after it is looked at, neither
// read nor delimited, and nothing there fails the scan. The layout then
// holds the lines up to there alone (`Layout::partial`): the focus's values
// can be found in it, but not whether a key is given again further on, nor
// where the text's last block ends.
struct ScanFocus {
  static constexpr std::size_t kAll = ~std::size_t(0);
  std::string_view section;
  std::string_view list;
  std::size_t entry = kAll;
  bool ends_with_focus = false;
};
[[nodiscard]] Layout ScanLayout(std::string_view text, const ScanFocus& focus);

}  // namespace kestrovaconf
