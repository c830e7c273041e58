#include "internal/platform/file/write_all.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace platform::file {

namespace {

using Clock = std::chrono::steady_clock;

// Descriptors that were full when last written, each with the moment its wait
// runs out, so that the bound holds across writes: a reader that never takes
// a byte holds the whole run for kWritableWaitMilliseconds, not each write.
// Kept by what the descriptor leads to (device and inode), so that a number
// reused for another file starts afresh; a byte taken forgets the entry.
struct Stall {
  dev_t dev = 0;
  ino_t ino = 0;
  Clock::rep until = 0;  // Clock::time_point's count, a plain number
  bool used = false;
};
constexpr std::size_t kStalls = 8;
std::mutex stalls_mutex;
Stall stalls[kStalls];

bool Identify(int fd, struct stat& st) { return ::fstat(fd, &st) == 0; }

// When the wait for the full descriptor `fd` runs out: as recorded by an
// earlier write that found it full and that no byte taken has ended since, or
// from now when there is none.
Clock::time_point StalledUntil(int fd) {
  const Clock::time_point fresh = Clock::now() + std::chrono::milliseconds(kWritableWaitMilliseconds);
  struct stat st {};
  if (!Identify(fd, st)) return fresh;
  const std::lock_guard<std::mutex> hold(stalls_mutex);
  Stall* free_slot = nullptr;
  Stall* oldest = &stalls[0];
  for (Stall& s : stalls) {
    if (s.used && s.dev == st.st_dev && s.ino == st.st_ino)
      return Clock::time_point(Clock::duration(s.until));
    if (!s.used && free_slot == nullptr) free_slot = &s;
    if (s.until < oldest->until) oldest = &s;
  }
  Stall& slot = free_slot != nullptr ? *free_slot : *oldest;
  slot = {st.st_dev, st.st_ino, fresh.time_since_epoch().count(), true};
  return fresh;
}

// The descriptor took bytes again: a later stall gets the whole wait.
void Unstalled(int fd) {
  struct stat st {};
  if (!Identify(fd, st)) return;
  const std::lock_guard<std::mutex> hold(stalls_mutex);
  for (Stall& s : stalls) {
    if (s.used && s.dev == st.st_dev && s.ino == st.st_ino) s.used = false;
  }
}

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
Error WriteFrom(int fd, std::string_view bytes, off_t at) {
  // Pieces of at most 1 GiB: a byte count that fits ssize_t on every system.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  // On Linux EWOULDBLOCK is EAGAIN, so one comparison covers both.
  static_assert(EWOULDBLOCK == EAGAIN);
  // When the wait for a full descriptor ends: set at the first EAGAIN after
  // bytes were last taken, so that a poll that wakes without room cannot
  // make the wait endless.
  std::optional<Clock::time_point> stalled_until;
  bool was_stalled = false;
  while (!bytes.empty()) {
    const std::size_t piece = bytes.size() < kMaxPiece ? bytes.size() : kMaxPiece;
    const ssize_t n = at < 0 ? ::write(fd, bytes.data(), piece) : ::pwrite(fd, bytes.data(), piece, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return Error::Errno(errno);
      // A non-blocking descriptor that is full for the moment: not a failure.
      if (!stalled_until) stalled_until = StalledUntil(fd);
      was_stalled = true;
      if (WaitWritable(fd, *stalled_until)) continue;
      return Error::Errno(EAGAIN);
    }
    // A descriptor that takes no byte and reports no error could never
    // finish; treat it as an I/O failure instead of spinning.
    if (n == 0) return Error::Errno(EIO);
    stalled_until.reset();
    if (was_stalled) {
      Unstalled(fd);
      was_stalled = false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    if (at >= 0) at += n;
  }
  return {};
}

}  // namespace

Error WriteAll(int fd, std::string_view bytes) { return WriteFrom(fd, bytes, -1); }

Error WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  if (offset < 0) return Error::Errno(EINVAL);
  return WriteFrom(fd, bytes, offset);
}

}  // namespace platform::file
