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
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/yaml/finding.hpp"

namespace platform::yaml {

// A position as a place keeps it, in half the room of a Position: a text
// the reader takes has fewer than 2^32 bytes, so its lines and columns fit.
struct PlacePosition {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  PlacePosition() = default;
  // Held to 2^32 - 1, which no text the reader takes reaches.
  explicit PlacePosition(Position at) : line(Narrow(at.line)), column(Narrow(at.column)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a place's position reads as a Position.
  operator Position() const { return Position{line, column}; }

 private:
  static std::uint32_t Narrow(std::size_t n) { return n > ~std::uint32_t(0) ? ~std::uint32_t(0) : std::uint32_t(n); }
};

// Where a field that the text sets was given. A later duplicate replaces the
// earlier place. A place names its key, or its entry's index, and the place
// it is in; its path text is formed only when asked for (DecodeReport::Path),
// as a long list has many places and few are ever looked at. Small (24
// bytes), as a long list has many: one word holds either its entry's index
// or its key as a number in the report's few distinct key texts
// (DecodeReport::Name), as a list of fewer than 2^31 entries is all a text
// the reader takes can give.
struct Place {
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  static constexpr std::uint32_t kKeyBit = std::uint32_t(1) << 31;
  std::uint32_t parent = kNone;  // index of the section, list or entry it is in; kNone at the top
  // A list entry: its index from 0; a key: kKeyBit | the number of its text.
  std::uint32_t what = kKeyBit;
  PlacePosition key;
  PlacePosition value;

  [[nodiscard]] bool is_entry() const { return (what & kKeyBit) == 0; }
  // The entry's index from 0, kNone for a key.
  [[nodiscard]] std::uint32_t entry() const { return is_entry() ? what : kNone; }
  // The number of the key's text (DecodeReport::Name), kNone for an entry.
  [[nodiscard]] std::uint32_t name() const { return is_entry() ? kNone : what & ~kKeyBit; }
};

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
  // The index of the place whose key path is `path`, Place::kNone when the
  // text does not set it.
  [[nodiscard]] std::uint32_t Find(std::string_view path) const;
  // The place in `parent` with key `name` (entry == kNone) or with index
  // `entry`, Place::kNone when there is none.
  [[nodiscard]] std::uint32_t Child(std::uint32_t parent, std::string_view name, std::uint32_t entry) const;
  // Records a place in `parent` (key `name` or entry `entry`) at `key` and
  // `value`, replacing the one there; its index.
  std::uint32_t Set(std::uint32_t parent, std::string_view name, std::uint32_t entry, Position key,
                    Position value);
  // Makes room for the places of a document of `nodes` nodes (a place each
  // at most) before they are recorded.
  void Reserve(std::size_t nodes);

 private:
  // The slot of the place in `parent` that is `what` (Place::what), or the
  // free slot where it goes.
  std::size_t Slot(std::uint32_t parent, std::uint32_t what) const;
  // The number of key text `name`, Place::kNone when it has none yet.
  std::uint32_t NameNumber(std::string_view name) const;
  // The number of key text `name`, given one when it has none.
  std::uint32_t AddName(std::string_view name);
  // The index of the keys (entry == kNone) or of the list entries.
  std::vector<std::uint32_t>& IndexFor(std::uint32_t entry);
  const std::vector<std::uint32_t>& IndexFor(std::uint32_t entry) const;
  // Makes the keys' or the entries' index `slots` slots large (a power of two) and fills it again.
  void Rehash(bool entries, std::size_t slots);
  // Open addressing over places' indices, by (parent, name) for keys and by
  // (parent, entry) for list entries, each in a table of its own as their
  // searches start in different ways; kNone is free.
  std::vector<std::uint32_t> index_;
  std::vector<std::uint32_t> entry_index_;
  std::size_t keys_used_ = 0;
  std::size_t entries_used_ = 0;
  // The distinct key texts, mostly the tables' own, and the last numbers
  // found by where their bytes are (a record's keys come again and again).
  std::vector<std::string_view> names_;
  mutable std::uint32_t recent_names_[16] = {};  // a name's number + 1; 0 is none
};

}  // namespace platform::yaml
