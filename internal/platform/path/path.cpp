#include "internal/platform/path/path.hpp"

namespace platform::path {

std::string Clean(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  // Elements are written to `out` as they are kept; a ".." that removes one
  // cuts `out` back to the "/" before it. `fixed` counts the leading ".." of a
  // relative path, which a later ".." must not remove.
  std::string out;
  out.reserve(path.size() + 1);
  if (rooted) out.push_back('/');
  const std::size_t base = out.size();
  std::size_t kept = 0;
  std::size_t fixed = 0;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (kept > fixed) {
        const std::size_t slash = out.rfind('/');
        out.resize(slash == std::string::npos || slash < base ? base : slash);
        --kept;
        continue;
      }
      if (rooted) continue;
      ++fixed;
    }
    if (kept > 0) out.push_back('/');
    out.append(element);
    ++kept;
  }
  if (out.empty()) return ".";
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
  return Clean(joined);
}

std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : Clean(b);
  if (b.empty()) return Clean(a);
  std::string joined;
  joined.reserve(a.size() + 1 + b.size());
  joined.append(a);
  joined.push_back('/');
  joined.append(b);
  return Clean(joined);
}

}  // namespace platform::path
