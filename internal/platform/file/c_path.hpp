// A path as the NUL-terminated text that system calls take.
//
//   const file::CPath c(path);
//   ::stat(c.c_str(), &st);
//
// Paths of usual length are copied into a buffer inside the object, so
// passing one to a system call needs no allocation; longer ones go to the
// heap. The caller rejects paths holding a NUL byte first: the system call
// would stop there.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace platform::file {

class CPath {
 public:
  // Copies `path` and ends the copy with a NUL byte.
  explicit CPath(std::string_view path) {
    if (path.size() < sizeof inline_) {
      std::memcpy(inline_, path.data(), path.size());
      inline_[path.size()] = '\0';
      text_ = inline_;
    } else {
      heap_.assign(path);
      text_ = heap_.c_str();
    }
  }
  CPath(const CPath&) = delete;
  CPath& operator=(const CPath&) = delete;

  // The copy; valid as long as this object.
  [[nodiscard]] const char* c_str() const { return text_; }

 private:
  char inline_[256];
  std::string heap_;
  const char* text_;
};

}  // namespace platform::file
