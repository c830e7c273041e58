#include "internal/platform/file/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform::file {

namespace {

// The one loop: at the descriptor's position when `at` < 0, else from `at`.
int WriteFrom(int fd, std::string_view bytes, off_t at) {
  // Pieces of at most 1 GiB: a byte count that fits ssize_t on every system.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (!bytes.empty()) {
    const std::size_t piece = bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece;
    const ssize_t n = at < 0 ? ::write(fd, bytes.data(), piece) : ::pwrite(fd, bytes.data(), piece, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A descriptor that takes no byte and reports no error could never
    // finish; treat it as an I/O failure instead of spinning.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (at >= 0) at += n;
  }
  return 0;
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) { return WriteFrom(fd, bytes, -1); }

int WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  if (offset < 0) return EINVAL;
  return WriteFrom(fd, bytes, offset);
}

}  // namespace platform::file
