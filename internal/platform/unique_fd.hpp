// Owners of open file descriptors and directory streams: each closes what it
// holds when it goes out of scope, so that every early return of a
// system-call sequence releases what it opened.
//
//   const platform::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (fd.get() < 0) return Failure("open", errno);
//   platform::UniqueDir dir(std::move(listing_fd));  // fdopendir
//   while (const dirent* entry = ::readdir(dir.get())) { ... }
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <utility>

namespace platform {

class UniqueFd {
 public:
  // Takes `fd`, which may be negative (nothing held), as the result of a
  // failed open is.
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  // The descriptor held, or a negative number when none is.
  [[nodiscard]] int get() const { return fd_; }
  // Gives up the descriptor without closing it and returns it.
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held, if any; a failed close is not reported.
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The owner of one directory stream, made from a descriptor of the directory
// (fdopendir(3)); closedir(3) closes both.
class UniqueDir {
 public:
  // Takes `fd` over. get() is nullptr when `fd` held nothing or the stream
  // could not be made (errno tells why); the descriptor is closed either way.
  explicit UniqueDir(UniqueFd fd) : dir_(fd.get() < 0 ? nullptr : ::fdopendir(fd.get())) {
    if (dir_ != nullptr) (void)fd.release();
  }
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;
  ~UniqueDir() {
    if (dir_ != nullptr) ::closedir(dir_);
  }

  // The stream, or nullptr when none is held.
  [[nodiscard]] DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

}  // namespace platform
