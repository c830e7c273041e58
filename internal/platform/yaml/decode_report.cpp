#include "internal/platform/yaml/decode_report.hpp"

#include <algorithm>
#include <cstdint>

namespace platform::yaml {

namespace {

// The keys of one record seldom share their length and their first and last
// bytes, so those stand for the key; a search compares the whole key.
std::size_t HashOf(std::uint32_t parent, std::string_view name, std::uint32_t entry) {
  std::uint64_t h = std::uint64_t(parent) << 32 | entry;
  if (!name.empty())
    h ^= std::uint64_t(name.size()) << 16 ^ std::uint64_t(static_cast<unsigned char>(name.front())) << 8 ^
         static_cast<unsigned char>(name.back());
  h *= 0x9E3779B97F4A7C15ULL;
  return std::size_t(h ^ (h >> 29));
}

// The decoder gives a record's keys as its table's own texts, so the same
// key is mostly the same bytes.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || a == b);
}

}  // namespace

std::string DecodeReport::Path(std::size_t i) const {
  std::vector<std::uint32_t> chain;
  for (auto at = std::uint32_t(i); at != Place::kNone; at = places[at].parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Place& p = places[*it];
    if (p.entry != Place::kNone) {
      path += '[';
      path += std::to_string(p.entry);
      path += ']';
      continue;
    }
    if (!path.empty()) path += '.';
    path += p.name;
  }
  return path;
}

std::size_t DecodeReport::Slot(std::uint32_t parent, std::string_view name, std::uint32_t entry) const {
  const std::size_t mask = index_.size() - 1;
  for (std::size_t s = HashOf(parent, name, entry) & mask;; s = (s + 1) & mask) {
    const std::uint32_t i = index_[s];
    if (i == Place::kNone) return s;
    const Place& p = places[i];
    if (p.parent == parent && p.entry == entry && SameName(p.name, name)) return s;
  }
}

std::uint32_t DecodeReport::Child(std::uint32_t parent, std::string_view name, std::uint32_t entry) const {
  if (index_.empty()) return Place::kNone;
  return index_[Slot(parent, name, entry)];
}

void DecodeReport::Grow() {
  std::vector<std::uint32_t> old = std::move(index_);
  index_.assign(std::max<std::size_t>(1024, old.size() * 2), Place::kNone);
  for (std::uint32_t i : old) {
    if (i == Place::kNone) continue;
    const Place& p = places[i];
    index_[Slot(p.parent, p.name, p.entry)] = i;
  }
}

void DecodeReport::Reserve(std::size_t count) {
  places.reserve(places.size() + count);
  std::size_t slots = 1024;
  while (slots < (places.size() + count) * 2) slots *= 2;
  if (slots <= index_.size()) return;
  index_.assign(slots, Place::kNone);
  for (std::uint32_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    index_[Slot(p.parent, p.name, p.entry)] = i;
  }
}

std::uint32_t DecodeReport::Set(std::uint32_t parent, std::string_view name, std::uint32_t entry, Position key,
                                Position value) {
  // At most half the slots are taken, so that a search ends soon.
  if ((places.size() + 1) * 2 > index_.size()) Grow();
  const std::size_t s = Slot(parent, name, entry);
  if (index_[s] != Place::kNone) {
    Place& p = places[index_[s]];
    p.key = key;
    p.value = value;
    return index_[s];
  }
  const auto i = std::uint32_t(places.size());
  places.push_back(Place{parent, entry, name, key, value});
  index_[s] = i;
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
