#include "internal/platform/path/path.hpp"

#include <algorithm>

namespace platform::path {

namespace {

// Cleans `path` where it stands. The text kept never runs ahead of the text
// read (every element is written at or before the place it was read from),
// so elements are moved down within the same buffer.
void CleanInPlace(std::string& path) {
  const bool rooted = !path.empty() && path.front() == '/';
  // A ".." that removes an element cuts the kept text back to the "/" before
  // it. `fixed` counts the leading ".." of a relative path, which a later ".."
  // must not remove.
  const std::size_t base = rooted ? 1 : 0;
  std::size_t kept_end = base;
  std::size_t kept = 0;
  std::size_t fixed = 0;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    const std::size_t start = pos;
    const std::size_t length = end - start;
    pos = end + 1;
    const std::string_view element(path.data() + start, length);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (kept > fixed) {
        const std::size_t slash = std::string_view(path.data(), kept_end).rfind('/');
        kept_end = slash == std::string_view::npos || slash < base ? base : slash;
        --kept;
        continue;
      }
      if (rooted) continue;
      ++fixed;
    }
    if (kept > 0) path[kept_end++] = '/';
    if (kept_end != start) std::copy(path.data() + start, path.data() + end, path.data() + kept_end);
    kept_end += length;
    ++kept;
  }
  path.resize(kept_end);
  if (path.empty()) path = ".";
}

}  // namespace

std::string Clean(std::string_view path) {
  std::string out(path);
  CleanInPlace(out);
  return out;
}

std::string Join(const std::vector<std::string_view>& elements) {
  std::size_t size = 0;
  for (const std::string_view element : elements) size += element.size() + 1;
  std::string joined;
  joined.reserve(size);
  for (const std::string_view element : elements) {
    if (element.empty()) continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(element);
  }
  if (joined.empty()) return "";
  CleanInPlace(joined);
  return joined;
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : Clean(b);
  if (b.empty()) return Clean(a);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a);
  joined.push_back('/');
  joined.append(b);
  CleanInPlace(joined);
  return joined;
}

}  // namespace platform::path
