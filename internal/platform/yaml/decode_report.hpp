// What the decoder skips or overrides, and where the text sets each field,
// for a caller that asks (Unmarshal with a DecodeReport, decoder.hpp). The
// start-up never asks: positions are recorded only for such a caller.
//
//   DecodeReport report;
//   Error err = yaml::Unmarshal(text, Conf::YamlSchema(), &conf, &report);
//   for (const Finding& f : report.findings) Show(f.at.line, f.at.column, f.path, f.message);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/yaml/finding.hpp"
#include "internal/platform/yaml/line_index.hpp"

namespace platform::yaml {

// Where a node begins, as a decoder notes it without counting columns: its
// byte offset in the text, and its line where the report keeps lines of its
// own (DecodeReport::keeps_lines; 0 otherwise).
struct PlaceMark {
  std::uint32_t line = 0;
  std::uint32_t offset = 0;
};

// Where a field that the text sets was given. A later duplicate replaces the
// earlier place. A place names its key, or its entry's index, and the place
// it is in; its path text is formed only when asked for (DecodeReport::Path),
// and its line and column too (DecodeReport::KeyAt, ValueAt), as a long list
// has many places and few are ever looked at. Small (16 bytes), as a long
// list has many: one word holds either its entry's index or its key as a
// number in the report's few distinct key texts (DecodeReport::Name), as a
// list of fewer than 2^31 entries is all a text the reader takes can give,
// and its key and value are byte offsets in the text, which has fewer than
// 2^32 bytes.
struct Place {
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  static constexpr std::uint32_t kKeyBit = std::uint32_t(1) << 31;
  std::uint32_t parent = kNone;  // index of the section, list or entry it is in; kNone at the top
  // A list entry: its index from 0; a key: kKeyBit | the number of its text.
  std::uint32_t what = kKeyBit;
  std::uint32_t key_offset = 0;    // where its key begins (an entry: where the entry begins)
  std::uint32_t value_offset = 0;  // where its value begins (an entry: the same)

  [[nodiscard]] bool is_entry() const { return (what & kKeyBit) == 0; }
  // The entry's index from 0, kNone for a key.
  [[nodiscard]] std::uint32_t entry() const { return is_entry() ? what : kNone; }
  // The number of the key's text (DecodeReport::Name), kNone for an entry.
  [[nodiscard]] std::uint32_t name() const { return is_entry() ? kNone : what & ~kKeyBit; }
};

// The report refers to the text it was filled from (through its line
// index) for the positions of its places: the text must outlive it.
struct DecodeReport {
  std::vector<Finding> findings;  // in the order decoding meets them
  std::vector<Place> places;      // every key applied to a known field (scalars, sections, lists, entries)
  // Where a document after the first starts; the decoder never reads it. {0, 0} when none.
  Position later_document;

  // The key of place p, "" for an entry.
  [[nodiscard]] std::string_view Name(const Place& p) const {
    return p.is_entry() ? std::string_view() : names_[p.name()];
  }
  // The key path of places[i], as Finding::path.
  [[nodiscard]] std::string Path(std::size_t i) const;
  // Where the key and the value of places[i] begin, as the reader's nodes
  // place them (Finding::at): line and column from 1.
  [[nodiscard]] Position KeyAt(std::uint32_t i) const;
  [[nodiscard]] Position ValueAt(std::uint32_t i) const;
  // The position of a mark the decoder noted.
  [[nodiscard]] Position PositionOf(PlaceMark m) const;
  // The line index of the text the report was filled from (null before).
  [[nodiscard]] const LineIndex* lines() const { return lines_; }
  // The index of the place whose key path is `path`, Place::kNone when the
  // text does not set it.
  [[nodiscard]] std::uint32_t Find(std::string_view path) const;
  // The place in `parent` with key `name` (entry == kNone) or with index
  // `entry`, Place::kNone when there is none.
  [[nodiscard]] std::uint32_t Child(std::uint32_t parent, std::string_view name, std::uint32_t entry) const;

  // Filling, for the decoder.
  //
  // Starts the places of a document of `nodes` nodes (a place each at
  // most), whose text `lines` indexes. `lines_from_offsets`: a node's line
  // is the line index's line of its begin, so that marks need no line (as
  // in a text the fast front end reads); else the report keeps the lines of
  // the marks it is given.
  void StartPlaces(const LineIndex* lines, bool lines_from_offsets, std::size_t nodes);
  // Keeps `lines`, the index given to StartPlaces, for as long as the report.
  void KeepLines(std::unique_ptr<const LineIndex> lines);
  // Whether marks must carry their lines (StartPlaces).
  [[nodiscard]] bool keeps_lines() const { return keeps_lines_; }
  // The number of key text `name`, given one when it has none.
  std::uint32_t KeyName(std::string_view name);
  // Records a place in `parent` for the key numbered `name` (KeyName), at
  // `key` and `value`, replacing the one there; its index. Inline for the
  // common key, one of a record all of whose places lie near it.
  std::uint32_t SetKey(std::uint32_t parent, std::uint32_t name, PlaceMark key, PlaceMark value) {
    const std::uint32_t what = Place::kKeyBit | name;
    const std::size_t n = places.size();
    if (parent == Place::kNone || n - parent > kNear || keeps_lines_) return SetKeyAnywhere(parent, what, key, value);
    for (std::size_t j = std::size_t(parent) + 1; j < n; ++j) {
      Place& p = places[j];
      if (p.parent == parent && p.what == what) {
        p.key_offset = key.offset;
        p.value_offset = value.offset;
        return std::uint32_t(j);
      }
    }
    places.push_back(Place{parent, what, key.offset, value.offset});
    return std::uint32_t(n);
  }
  // Records a place in list `parent` for entry `entry` (below 2^31), at
  // `at`, replacing the one there; its index.
  std::uint32_t SetEntry(std::uint32_t parent, std::uint32_t entry, PlaceMark at);
  // Makes room for `entries` more list entries' places before they are recorded.
  void ReserveEntries(std::size_t entries);

 private:
  // A key place at most this far after its parent (as a record's keys
  // mostly are: they follow it, with what lies under them) is found by
  // looking at the places after its parent; one further away, or at the
  // top, is in the keys' index.
  static constexpr std::uint32_t kNear = 16;
  [[nodiscard]] static bool Near(std::uint32_t parent, std::size_t i) {
    return parent != Place::kNone && i - parent <= kNear;
  }
  // SetKey() of any key (`what` as Place::what).
  std::uint32_t SetKeyAnywhere(std::uint32_t parent, std::uint32_t what, PlaceMark key, PlaceMark value);
  // The key place in `parent` that is `what` (Place::what), kNone when none.
  [[nodiscard]] std::uint32_t FindKey(std::uint32_t parent, std::uint32_t what) const;
  // The slot of the place in `parent` that is `what` in its index, or the
  // free slot where it goes.
  [[nodiscard]] std::size_t Slot(const std::vector<std::uint32_t>& index, std::uint32_t parent,
                                 std::uint32_t what) const;
  // The number of key text `name`, Place::kNone when it has none yet.
  [[nodiscard]] std::uint32_t NameNumber(std::string_view name) const;
  // Adds place i, new, to `index`, which it makes larger as needed.
  void AddToIndex(std::vector<std::uint32_t>& index, std::size_t& used, std::uint32_t i);
  // Makes `index` `slots` slots large (a power of two) and fills it again.
  void Rehash(std::vector<std::uint32_t>& index, std::size_t slots);
  // The position of an offset with the line kept for it (0 when none is).
  [[nodiscard]] Position PositionOf(std::uint32_t offset, std::uint32_t line) const;
  // Open addressing over places' indices, by (parent, name) for the keys
  // not near their parent and by (parent, entry) for list entries, each in
  // a table of its own as their searches start in different ways; kNone is
  // free.
  std::vector<std::uint32_t> index_;
  std::vector<std::uint32_t> entry_index_;
  std::size_t keys_used_ = 0;
  std::size_t entries_used_ = 0;
  // The distinct key texts, mostly the tables' own, and the last numbers
  // found by where their bytes are (a record's keys come again and again).
  std::vector<std::string_view> names_;
  mutable std::uint32_t recent_names_[16] = {};  // a name's number + 1; 0 is none
  const LineIndex* lines_ = nullptr;
  std::shared_ptr<const LineIndex> kept_lines_;  // lines_, once the report keeps it
  // Where marks carry lines: two a place (its key's, its value's).
  bool keeps_lines_ = false;
  std::vector<std::uint32_t> place_lines_;
};

}  // namespace platform::yaml
