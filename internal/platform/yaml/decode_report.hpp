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

// Where a field that the text sets was given. A later duplicate replaces the
// earlier place. A place names its key, or its entry's index, and the place
// it is in; its path text is formed only when asked for (DecodeReport::Path),
// as a long list has many places and few are ever looked at.
struct Place {
  static constexpr std::uint32_t kNone = ~std::uint32_t(0);
  std::uint32_t parent = kNone;  // index of the section, list or entry it is in; kNone at the top
  std::uint32_t entry = kNone;   // a list entry: its index from 0; kNone for a key
  std::string_view name;         // a key: the field's key (of the record's table); empty for an entry
  Position key;
  Position value;
};

struct DecodeReport {
  std::vector<Finding> findings;  // in the order decoding meets them
  std::vector<Place> places;      // every key applied to a known field (scalars, sections, lists, entries)
  // Where a document after the first starts; the decoder never reads it. {0, 0} when none.
  Position later_document;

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
  // Makes room for about `places` places before they are recorded.
  void Reserve(std::size_t places);

 private:
  std::size_t Slot(std::uint32_t parent, std::string_view name, std::uint32_t entry) const;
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
};

}  // namespace platform::yaml
