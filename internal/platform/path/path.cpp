#include "internal/platform/path/path.hpp"

namespace platform::path {

std::string Clean(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  // Elements kept so far; `fixed` counts the leading ".." of a relative path,
  // which a later ".." must not remove.
  std::vector<std::string_view> kept;
  std::size_t fixed = 0;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (kept.size() > fixed) {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(element);
        ++fixed;
      }
      continue;
    }
    kept.push_back(element);
  }

  std::string out;
  if (rooted) out.push_back('/');
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(kept[i]);
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(const std::vector<std::string_view>& elements) {
  std::string joined;
  bool any = false;
  for (const std::string_view element : elements) {
    if (element.empty()) continue;
    if (any) joined.push_back('/');
    joined.append(element);
    any = true;
  }
  if (!any) return "";
  return Clean(joined);
}

std::string Join(std::string_view a, std::string_view b) { return Join(std::vector<std::string_view>{a, b}); }

}  // namespace platform::path
