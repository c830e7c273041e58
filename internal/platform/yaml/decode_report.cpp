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

// Where a search for a place starts. The places are recorded in the text's
// order, so a key's slot follows its record's place index (four slots a
// record, its keys among them, which a record's keys mostly take in turn as
// they are numbered as first met) and an entry's slot follows its index in
// its list: the searches of one decoding walk the tables mostly in order,
// where a well-mixed hash would miss the cache at nearly every key of a long
// list. A record's keys are the few of its table, and a list's entries have
// indices of their own, so no search runs long.
std::size_t Start(std::uint32_t parent, std::uint32_t what) {
  if ((what & Place::kKeyBit) == 0) return Mix(parent) + what;
  const std::size_t base = parent == Place::kNone ? Mix(parent) : std::size_t(parent) * 4;
  return base + (what & 3);
}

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

std::vector<std::uint32_t>& DecodeReport::IndexFor(std::uint32_t entry) {
  return entry == Place::kNone ? index_ : entry_index_;
}

const std::vector<std::uint32_t>& DecodeReport::IndexFor(std::uint32_t entry) const {
  return entry == Place::kNone ? index_ : entry_index_;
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

std::uint32_t DecodeReport::AddName(std::string_view name) {
  if (const std::uint32_t known = NameNumber(name); known != Place::kNone) return known;
  names_.push_back(name);
  recent_names_[RecentSlot(name)] = std::uint32_t(names_.size());
  return std::uint32_t(names_.size() - 1);
}

std::size_t DecodeReport::Slot(std::uint32_t parent, std::uint32_t what) const {
  const std::vector<std::uint32_t>& index = (what & Place::kKeyBit) != 0 ? index_ : entry_index_;
  const std::size_t mask = index.size() - 1;
  for (std::size_t s = Start(parent, what) & mask;; s = (s + 1) & mask) {
    const std::uint32_t i = index[s];
    if (i == Place::kNone) return s;
    const Place& p = places[i];
    if (p.parent == parent && p.what == what) return s;
  }
}

std::uint32_t DecodeReport::Child(std::uint32_t parent, std::string_view name, std::uint32_t entry) const {
  if (IndexFor(entry).empty()) return Place::kNone;
  if (entry >= Place::kKeyBit && entry != Place::kNone) return Place::kNone;
  const std::uint32_t number = entry == Place::kNone ? NameNumber(name) : Place::kNone;
  if (entry == Place::kNone && number == Place::kNone) return Place::kNone;
  return IndexFor(entry)[Slot(parent, entry == Place::kNone ? Place::kKeyBit | number : entry)];
}

void DecodeReport::Rehash(bool entries, std::size_t slots) {
  std::vector<std::uint32_t>& index = entries ? entry_index_ : index_;
  index.assign(slots, Place::kNone);
  for (std::uint32_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    if (p.is_entry() != entries) continue;
    index[Slot(p.parent, p.what)] = i;
  }
}

void DecodeReport::Reserve(std::size_t nodes) {
  places.reserve(places.size() + nodes);
  // A key is one node and its value another, so at most half the nodes are
  // keys (unless aliases repeat them, when the index grows as needed).
  std::size_t slots = 1024;
  while (slots < (keys_used_ + nodes / 2) * 2) slots *= 2;
  // For the keys, which are most places; the entries' index grows as needed.
  if (slots > index_.size()) Rehash(false, slots);
}

std::uint32_t DecodeReport::Set(std::uint32_t parent, std::string_view name, std::uint32_t entry, Position key,
                                Position value) {
  const bool is_entry = entry != Place::kNone;
  std::size_t& used = is_entry ? entries_used_ : keys_used_;
  // At most half the slots are taken, so that a search ends soon.
  if ((used + 1) * 2 > IndexFor(entry).size()) Rehash(is_entry, std::max<std::size_t>(1024, IndexFor(entry).size() * 2));
  // An entry's index below 2^31, as no text the reader takes has a longer list.
  const std::uint32_t what = is_entry ? entry & ~Place::kKeyBit : Place::kKeyBit | AddName(name);
  const std::size_t s = Slot(parent, what);
  std::vector<std::uint32_t>& index = IndexFor(entry);
  if (index[s] != Place::kNone) {
    Place& p = places[index[s]];
    p.key = PlacePosition(key);
    p.value = PlacePosition(value);
    return index[s];
  }
  const auto i = std::uint32_t(places.size());
  places.push_back(Place{parent, what, PlacePosition(key), PlacePosition(value)});
  index[s] = i;
  ++used;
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
    if (at == Place::kNone) return Place::kNone;
  }
  return at;
}

}  // namespace platform::yaml
