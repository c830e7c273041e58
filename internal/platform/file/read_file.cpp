#include "internal/platform/file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/file/sys_error.hpp"

namespace platform::file {

ReadStatus ReadWholeFileStatus(std::string_view path) {
  ReadStatus out;
  // open() would stop at a NUL and open some other file.
  if (path.find('\0') != std::string_view::npos) {
    out.failed_step = "open";
    out.errnum = EINVAL;
    return out;
  }
  const CPath c_path(path);
  const int fd = ::open(c_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.failed_step = "open";
    out.errnum = errno;
    return out;
  }

  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out.data.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buf[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.data.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    out.failed_step = "read";
    out.errnum = errno;
    break;
  }
  ::close(fd);
  return out;
}

ReadResult ReadWholeFile(std::string_view path) {
  ReadStatus status = ReadWholeFileStatus(path);
  ReadResult out;
  out.data = std::move(status.data);
  if (!status.ok()) out.err = detail::PathError(status.failed_step, path, status.errnum);
  return out;
}

}  // namespace platform::file
