#include "internal/platform/file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/file/sys_error.hpp"

namespace platform::file {
namespace {

// Closes the descriptor when the read ends, on every path.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() { ::close(fd_); }

 private:
  int fd_;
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

// Reads until the end, until nothing more is ready (EAGAIN), or until more
// than `out.max_bytes` bytes have arrived. May throw std::bad_alloc.
void ReadInto(int fd, ReadStatus& out) {
  char buf[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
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
      out.data.append(buf, got);
      continue;
    }
    if (n == 0) return;
    if (errno == EINTR) continue;
    return Fail(out, "read", errno);
  }
}

}  // namespace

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
  const int fd = ::open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Fail(out, "open", errno);
    return out;
  }
  const FdCloser closer(fd);

  try {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      const auto size = static_cast<std::uint64_t>(st.st_size);
      if (size > max_bytes) {
        out.reported_size = size;
        Fail(out, "read", EFBIG);
        return out;
      }
      out.data.reserve(static_cast<std::size_t>(size));
    }
    ReadInto(fd, out);
  } catch (const std::bad_alloc&) {
    FailEmpty(out, ENOMEM);
  }
  return out;
}

Error ReadError(const ReadStatus& status, std::string_view path) {
  if (status.ok()) return {};
  if (status.errnum != EFBIG) return detail::PathError(status.failed_step, path, status.errnum);
  std::string message(status.failed_step);
  message += ' ';
  message += path;
  message += ": file too large: ";
  if (status.reported_size > 0) {
    message += std::to_string(status.reported_size);
    message += " bytes, more";
  } else {
    message += "more";
  }
  message += " than the limit of ";
  message += std::to_string(status.max_bytes);
  message += " bytes";
  return Error(std::move(message));
}

ReadResult ReadWholeFile(std::string_view path, std::size_t max_bytes) {
  ReadStatus status = ReadWholeFileStatus(path, max_bytes);
  ReadResult out;
  out.err = ReadError(status, path);
  out.data = std::move(status.data);
  return out;
}

}  // namespace platform::file
