#include "internal/platform/yaml/decode_report.hpp"

#include <algorithm>
#include <cstdint>

namespace platform::yaml {

namespace {

// A mixed hash of a place index, for the places without one of their own
// nearby (the top of the text, a list).
std::size_t Mix(std::uint32_t parent) {
  std::uint64_t h = (std::uint64_t(parent) + 1) * 0x9E3779B97F4A7C15ULL;
  return std::size_t(h ^ (h >> 29));
}

// Where a search for a place starts: a mixed hash of its parent, then its
// entry's index or its key's number. A list's entries are recorded in order,
// so they take the slots in turn and the searches of one decoding walk the
// table mostly in order, where a hash of both would miss the cache at nearly
// every entry of a long list; a list's entries have indices of their own, and
// the keys in the index are few, so no search runs long.
std::size_t Start(std::uint32_t parent, std::uint32_t what) { return Mix(parent) + (what & ~Place::kKeyBit); }

// The decoder gives a record's keys as its table's own texts, so the same
// key is mostly the same bytes.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

// The slot of recent_names_ for a key text, by where its bytes are.
std::size_t RecentSlot(std::string_view name) {
  return ((reinterpret_cast<std::uintptr_t>(name.data()) >> 3) ^ name.size()) & 15;
}

}  // namespace

std::string DecodeReport::Path(std::size_t i) const {
  std::vector<std::uint32_t> chain;
  for (auto at = std::uint32_t(i); at != Place::kNone; at = places[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Place& p = places[*it];
    if (p.is_entry()) {
      path += '[';
      path += std::to_string(p.entry());
      path += ']';
      continue;
    }
    if (!path.empty()) path += '.';
    path += Name(p);
  }
  return path;
}

Position DecodeReport::PositionOf(std::uint32_t offset, std::uint32_t line) const {
  if (!lines_) return Position{line, 0};
  if (!keeps_lines_) return lines_->PositionOf(offset);
  return Position{line, lines_->PositionOf(offset).column};
}

Position DecodeReport::PositionOf(PlaceMark m) const { return PositionOf(m.offset, m.line); }

Position DecodeReport::KeyAt(std::uint32_t i) const {
  return PositionOf(places[i].key_offset, keeps_lines_ ? place_lines_[std::size_t(i) * 2] : 0);
}

Position DecodeReport::ValueAt(std::uint32_t i) const {
  return PositionOf(places[i].value_offset, keeps_lines_ ? place_lines_[std::size_t(i) * 2 + 1] : 0);
}

std::uint32_t DecodeReport::NameNumber(std::string_view name) const {
  std::uint32_t& recent = recent_names_[RecentSlot(name)];
  if (recent != 0 && SameName(names_[recent - 1], name)) return recent - 1;
  for (std::uint32_t i = 0; i < names_.size(); ++i)
    if (SameName(names_[i], name)) {
      recent = i + 1;
      return i;
    }
  return Place::kNone;
}

std::uint32_t DecodeReport::KeyName(std::string_view name) {
  if (const std::uint32_t known = NameNumber(name); known != Place::kNone) return known;
  names_.push_back(name);
  recent_names_[RecentSlot(name)] = std::uint32_t(names_.size());
  return std::uint32_t(names_.size() - 1);
}

std::size_t DecodeReport::Slot(const std::vector<std::uint32_t>& index, std::uint32_t parent,
                               std::uint32_t what) const {
  const std::size_t mask = index.size() - 1;
  for (std::size_t s = Start(parent, what) & mask;; s = (s + 1) & mask) {
    const std::uint32_t i = index[s];
    if (i == Place::kNone) return s;
    const Place& p = places[i];
    if (p.parent == parent && p.what == what) return s;
  }
}

std::uint32_t DecodeReport::FindKey(std::uint32_t parent, std::uint32_t what) const {
  if (parent != Place::kNone) {
    const std::size_t end = std::min(places.size(), std::size_t(parent) + kNear + 1);
    for (std::size_t j = std::size_t(parent) + 1; j < end; ++j)
      if (places[j].parent == parent && places[j].what == what) return std::uint32_t(j);
    // No place lies further from it, so none of its keys is in the index.
    if (end == places.size()) return Place::kNone;
  }
  return index_.empty() ? Place::kNone : index_[Slot(index_, parent, what)];
}

std::uint32_t DecodeReport::Child(std::uint32_t parent, std::string_view name, std::uint32_t entry) const {
  if (entry == Place::kNone) {
    const std::uint32_t number = NameNumber(name);
    return number == Place::kNone ? Place::kNone : FindKey(parent, Place::kKeyBit | number);
  }
  if (entry >= Place::kKeyBit || entry_index_.empty()) return Place::kNone;
  return entry_index_[Slot(entry_index_, parent, entry)];
}

void DecodeReport::Rehash(std::vector<std::uint32_t>& index, std::size_t slots) {
  std::vector<std::uint32_t> old(slots, Place::kNone);
  old.swap(index);
  for (const std::uint32_t i : old)
    if (i != Place::kNone) index[Slot(index, places[i].parent, places[i].what)] = i;
}

void DecodeReport::AddToIndex(std::vector<std::uint32_t>& index, std::size_t& used, std::uint32_t i) {
  // At most half the slots are taken, so that a search ends soon.
  if ((used + 1) * 2 > index.size()) Rehash(index, std::max<std::size_t>(1024, index.size() * 2));
  index[Slot(index, places[i].parent, places[i].what)] = i;
  ++used;
}

void DecodeReport::KeepLines(std::unique_ptr<const LineIndex> lines) {
  kept_lines_ = std::move(lines);
  lines_ = kept_lines_.get();
}

void DecodeReport::StartPlaces(const LineIndex* lines, bool lines_from_offsets, std::size_t nodes) {
  lines_ = lines;
  keeps_lines_ = !lines_from_offsets || !lines_;
  // Only the room taken is touched, so a generous reservation costs little.
  places.reserve(places.size() + nodes);
}

void DecodeReport::ReserveEntries(std::size_t entries) {
  std::size_t slots = std::max<std::size_t>(1024, entry_index_.size());
  while ((entries_used_ + entries) * 2 > slots) slots *= 2;
  if (slots > entry_index_.size()) Rehash(entry_index_, slots);
}

std::uint32_t DecodeReport::SetKeyAnywhere(std::uint32_t parent, std::uint32_t what, PlaceMark key,
                                           PlaceMark value) {
  const auto i = std::uint32_t(places.size());
  if (const std::uint32_t known = FindKey(parent, what); known != Place::kNone) {
    places[known].key_offset = key.offset;
    places[known].value_offset = value.offset;
    if (keeps_lines_) {
      place_lines_[std::size_t(known) * 2] = key.line;
      place_lines_[std::size_t(known) * 2 + 1] = value.line;
    }
    return known;
  }
  places.push_back(Place{parent, what, key.offset, value.offset});
  if (keeps_lines_) place_lines_.insert(place_lines_.end(), {key.line, value.line});
  if (!Near(parent, i)) AddToIndex(index_, keys_used_, i);
  return i;
}

std::uint32_t DecodeReport::SetEntry(std::uint32_t parent, std::uint32_t entry, PlaceMark at) {
  // An entry's index below 2^31, as no text the reader takes has a longer list.
  const std::uint32_t what = entry & ~Place::kKeyBit;
  // At most half the slots are taken, so that a search ends soon.
  if ((entries_used_ + 1) * 2 > entry_index_.size())
    Rehash(entry_index_, std::max<std::size_t>(1024, entry_index_.size() * 2));
  const std::size_t s = Slot(entry_index_, parent, what);
  if (const std::uint32_t known = entry_index_[s]; known != Place::kNone) {
    places[known].key_offset = places[known].value_offset = at.offset;
    if (keeps_lines_) place_lines_[std::size_t(known) * 2] = place_lines_[std::size_t(known) * 2 + 1] = at.line;
    return known;
  }
  const auto i = std::uint32_t(places.size());
  places.push_back(Place{parent, what, at.offset, at.offset});
  if (keeps_lines_) place_lines_.insert(place_lines_.end(), {at.line, at.line});
  entry_index_[s] = i;
  ++entries_used_;
  return i;
}

std::uint32_t DecodeReport::Find(std::string_view path) const {
  std::uint32_t at = Place::kNone;
  std::size_t i = 0;
  while (i < path.size()) {
    if (path[i] == '[') {
      const std::size_t close = path.find(']', i);
      if (close == std::string_view::npos) return Place::kNone;
      std::uint32_t entry = 0;
      // Nine digits at most keep the index below 2^32 and apart from kNone.
      if (close - i - 1 > 9) return Place::kNone;
      for (std::size_t k = i + 1; k < close; ++k) {
        if (path[k] < '0' || path[k] > '9') return Place::kNone;
        entry = entry * 10 + std::uint32_t(path[k] - '0');
      }
      at = Child(at, {}, entry);
      i = close + 1;
    } else {
      if (path[i] == '.') {
        if (at == Place::kNone) return Place::kNone;
        ++i;
      }
      const std::size_t end = std::min(path.find_first_of(".[", i), path.size());
      at = Child(at, path.substr(i, end - i), Place::kNone);
      i = end;
    }
    // kNone as a parent means the top, so going on after a failed step would look up the rest of
    // the path there.
    if (at == Place::kNone) return Place::kNone;
  }
  return at;
}

}  // namespace platform::yaml
