#include "internal/platform/file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/unique_fd.hpp"

namespace platform::file {
namespace {

// The most one read(2) asks for where the size is not known beforehand. Its
// buffer lives on the heap: the programs must run with a small stack (ulimit
// -s 64), and 64 KiB on the stack would be all of it.
constexpr std::size_t kReadPiece = std::size_t{64} << 10;
// The longest pause between tries of a writer's lock (LockForReading).
constexpr long kLockPauseLimitNs = 32'000'000;

// The most ReadKnownSize zero-fills at once (see there).
constexpr std::size_t kFillStep = 2048;

// What a read came to, with the failure as the step that failed and its
// error number, from which ReadWholeFile makes its Error.
struct ReadStatus {
  std::string data;
  // "open", "read", or "lock" when a writer held the file (errnum EAGAIN);
  // empty on success.
  std::string_view failed_step;
  int errnum = 0;
  // With EFBIG: the size that the file system reports for the file, or 0
  // when it reports none.
  std::uint64_t reported_size = 0;
  // The bound the read was made with.
  std::size_t max_bytes = 0;
};

void Fail(ReadStatus& out, std::string_view step, int errnum) {
  out.failed_step = step;
  out.errnum = errnum;
}

// Drops what was read and gives its memory back: a text cut short by the
// bound or by memory is not the file's text, and must not be taken for it.
void FailEmpty(ReadStatus& out, int errnum) {
  std::string().swap(out.data);
  Fail(out, "read", errnum);
}

// Reads a regular file whose size the file system gave as `size` straight
// into out.data, sized to that and one byte more (the byte tells a file that
// has grown since), so that the text is read once into its own storage: no
// second buffer of the file's size stands beside it and no copy is made.
// Returns true when the read is over (the file ended, or the read failed),
// false when the file has grown since: what was read is then in out.data and
// ReadInto takes the rest. May throw std::bad_alloc.
bool ReadKnownSize(int fd, std::size_t size, ReadStatus& out) {
  const std::size_t room = size + 1;
  // The text's pages are touched once, by the zeros written here, and the
  // read then fills them. The zeros go in steps of kFillStep, which the C
  // library writes with vector stores; a longer fill is one string
  // instruction repeated for every byte, which costs the start-up's count an
  // instruction a byte past the first step.
  out.data.reserve(room);
  while (out.data.size() < room) out.data.resize(std::min(room, out.data.size() + kFillStep));
  std::size_t got = 0;
  while (got < room) {
    const ssize_t n = ::read(fd, out.data.data() + got, room - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // As in ReadInto: a text cut by a failure is not the file's text.
      FailEmpty(out, errno);
      return true;
    }
  }
  if (got > out.max_bytes) {
    FailEmpty(out, EFBIG);
    return true;
  }
  out.data.resize(got);
  return got < room;
}

// Reads until the end, until a source other than a regular file has nothing
// more ready (EAGAIN), or until more than `out.max_bytes` bytes have arrived.
// May throw std::bad_alloc.
void ReadInto(int fd, bool regular, ReadStatus& out) {
  const std::unique_ptr<char[]> buf = std::make_unique_for_overwrite<char[]>(kReadPiece);
  while (true) {
    const ssize_t n = ::read(fd, buf.get(), kReadPiece);
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      if (got > out.max_bytes - out.data.size()) return FailEmpty(out, EFBIG);
      if (out.data.size() + got > out.data.capacity()) {
        // Grow by doubling, but never past the bound, so that a source without
        // end costs at most the bound and the copy made while growing.
        const std::size_t want = out.data.size() + got;
        const std::size_t doubled = out.data.capacity() * 2;
        std::size_t room = doubled > want ? doubled : want;
        if (room > out.max_bytes) room = out.max_bytes;
        out.data.reserve(room);
      }
      out.data.append(buf.get(), got);
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    // A pipe, terminal or device is read only as far as it has bytes ready;
    // those it gave are what it holds for now.
    if (!regular && errno == EAGAIN) return Fail(out, "read", errno);
    // Any other failure cuts the text at a place that says nothing about the
    // file (an I/O error after the first 64 KiB leaves "port: 12" of "port:
    // 1234"): what was read is not the file's text, so none of it is kept.
    return FailEmpty(out, errno);
  }
}

// Takes a read lock on the regular file `fd`, so that no writer that takes
// turns through the file's lock (the file replacement, kestrova-conf) writes
// it in place while it is read; the lock goes with the descriptor. A writer's
// lock is tried again after pauses of 1, 2, 4 ... 32 ms, 63 ms in all, and
// then the read gives up with EAGAIN: a start-up never waits long for a
// file. True when the file is locked or has no locks (the file system has
// none), false with errno EAGAIN while a writer holds it.
bool LockForReading(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;  // the whole file
  for (long pause_ns = 1'000'000;; pause_ns *= 2) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES) return true;
    if (pause_ns > kLockPauseLimitNs) break;
    const timespec pause{0, pause_ns};
    (void)::nanosleep(&pause, nullptr);
  }
  errno = EAGAIN;
  return false;
}

// Reads the regular file `fd`, whose status is `st`, to its end: straight
// into the text's own storage when the file system gives its size, refused
// (EFBIG) when that size is over the bound. May throw std::bad_alloc.
void ReadRegular(int fd, const struct stat& st, ReadStatus& out) {
  if (st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > out.max_bytes) {
      out.reported_size = size;
      Fail(out, "read", EFBIG);
      return;
    }
    if (ReadKnownSize(fd, static_cast<std::size_t>(size), out)) return;
  }
  ReadInto(fd, true, out);
}

ReadStatus ReadWholeFileStatus(std::string_view path, std::size_t max_bytes) {
  ReadStatus out;
  out.max_bytes = max_bytes;
  // open() would stop at a NUL and open some other file.
  if (path.find('\0') != std::string_view::npos) {
    Fail(out, "open", EINVAL);
    return out;
  }
  const CPath c_path(path);
  // O_NONBLOCK: neither the open of a named pipe without a writer nor a read
  // of a source with nothing ready waits. Regular files ignore it.
  const UniqueFd fd(::open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    Fail(out, "open", errno);
    return out;
  }

  try {
    struct stat st {};
    const bool known = ::fstat(fd.get(), &st) == 0;
    // Without fstat the kind is unknown; the read then treats the file as
    // one that must be read whole.
    const bool regular = !known || S_ISREG(st.st_mode);
    if (!known || !regular) {
      ReadInto(fd.get(), regular, out);
      return out;
    }
    if (!LockForReading(fd.get())) {
      Fail(out, "lock", EAGAIN);
      return out;
    }
    ReadRegular(fd.get(), st, out);
  } catch (const std::bad_alloc&) {
    FailEmpty(out, ENOMEM);
  }
  return out;
}

ReadStatus ReadHeldFileStatus(int fd, std::size_t max_bytes) {
  ReadStatus out;
  out.max_bytes = max_bytes;
  try {
    struct stat st {};
    if (::lseek(fd, 0, SEEK_SET) != 0 || ::fstat(fd, &st) != 0) {
      Fail(out, "read", errno);
      return out;
    }
    if (!S_ISREG(st.st_mode)) {
      Fail(out, "read", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      return out;
    }
    ReadRegular(fd, st, out);
  } catch (const std::bad_alloc&) {
    FailEmpty(out, ENOMEM);
  }
  return out;
}

// The message of a failed read: "read <path>: the file is being written by
// another process" for the lock, the "file too large" text for EFBIG
// (figures: the reported size, 0 for none, and the bound), else the step, the
// path and the system's description.
void ReadWording(std::string& message, const Failure& f) {
  if (f.step == "lock") {
    message += "read ";
    message += f.subject;
    message += ": the file is being written by another process";
    return;
  }
  message += f.step;
  message += ' ';
  message += f.subject;
  message += ": ";
  if (f.errnum != EFBIG) {
    message += SystemErrorText(f.errnum);
    return;
  }
  message += "file too large: ";
  if (f.figures[0] > 0) {
    message += std::to_string(f.figures[0]);
    message += " bytes, more";
  } else {
    message += "more";
  }
  message += " than the limit of ";
  message += std::to_string(f.figures[1]);
  message += " bytes";
}

// The result of a read, its error worded only when asked.
ReadResult Result(ReadStatus status, std::string_view path) {
  ReadResult out;
  out.data = std::move(status.data);
  if (status.errnum == 0) return out;
  try {
    out.err = Error::System(
        Failure{status.failed_step, path, status.errnum, {status.reported_size, status.max_bytes}},
        &ReadWording);
  } catch (const std::bad_alloc&) {
    // Too short of memory even to hold the path: the number alone.
    out.err = Error::Errno(status.errnum);
  }
  return out;
}

}  // namespace

ReadResult ReadWholeFile(std::string_view path, std::size_t max_bytes) {
  return Result(ReadWholeFileStatus(path, max_bytes), path);
}

ReadResult ReadHeldFile(int fd, std::string_view path, std::size_t max_bytes) {
  return Result(ReadHeldFileStatus(fd, max_bytes), path);
}

bool HoldsText(int fd, std::string_view text) {
  std::unique_ptr<char[]> buf(new (std::nothrow) char[kReadPiece]);
  if (!buf) return false;
  std::size_t done = 0;
  while (true) {
    // One byte past the text is asked for too, so that a longer file differs.
    const std::size_t want = std::min(kReadPiece, text.size() - done + 1);
    const ssize_t n = ::pread(fd, buf.get(), want, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    const auto got = static_cast<std::size_t>(n);
    if (got == 0) return done == text.size();
    if (got > text.size() - done || std::memcmp(buf.get(), text.data() + done, got) != 0) return false;
    done += got;
  }
}

}  // namespace platform::file
