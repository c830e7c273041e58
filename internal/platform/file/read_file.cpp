#include "internal/platform/file/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/platform/file/sys_error.hpp"

namespace platform::file {

ReadResult ReadWholeFile(std::string_view path) {
  ReadResult out;
  // open() would stop at a NUL and open some other file.
  if (path.find('\0') != std::string_view::npos) {
    out.err = detail::PathError("open", path, EINVAL);
    return out;
  }
  const std::string c_path(path);
  const int fd = ::open(c_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    out.err = detail::PathError("open", path, errno);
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
    out.err = detail::PathError("read", path, errno);
    break;
  }
  ::close(fd);
  return out;
}

}  // namespace platform::file
