#include "internal/platform/file/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform::file {

int WriteAll(int fd, std::string_view bytes) {
  // Pieces of at most 1 GiB: a byte count that fits ssize_t on every system.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (!bytes.empty()) {
    const std::size_t piece = bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece;
    const ssize_t n = ::write(fd, bytes.data(), piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace platform::file
