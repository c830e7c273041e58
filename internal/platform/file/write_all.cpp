#include "internal/platform/file/write_all.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>

namespace platform::file {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` takes bytes again, at most until `deadline`. True when the
// write is worth trying again: the descriptor is writable, or poll reports an
// error or hang-up, which the next write then names.
bool WaitWritable(int fd, Clock::time_point deadline) {
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd, POLLOUT, 0};
    const int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The one loop: at the descriptor's position when `at` < 0, else from `at`.
int WriteFrom(int fd, std::string_view bytes, off_t at) {
  // Pieces of at most 1 GiB: a byte count that fits ssize_t on every system.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  // On Linux EWOULDBLOCK is EAGAIN, so one comparison covers both.
  static_assert(EWOULDBLOCK == EAGAIN);
  // When the wait for a full descriptor ends: set at the first EAGAIN after
  // bytes were last taken, so that a poll that wakes without room cannot
  // make the wait endless.
  std::optional<Clock::time_point> stalled_until;
  while (!bytes.empty()) {
    const std::size_t piece = bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece;
    const ssize_t n = at < 0 ? ::write(fd, bytes.data(), piece) : ::pwrite(fd, bytes.data(), piece, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return errno;
      // A non-blocking descriptor that is full for the moment: not a failure.
      if (!stalled_until) stalled_until = Clock::now() + std::chrono::milliseconds(kWritableWaitMilliseconds);
      if (WaitWritable(fd, *stalled_until)) continue;
      return EAGAIN;
    }
    // A descriptor that takes no byte and reports no error could never
    // finish; treat it as an I/O failure instead of spinning.
    if (n == 0) return EIO;
    stalled_until.reset();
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
