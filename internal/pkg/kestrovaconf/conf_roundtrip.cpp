// conf_roundtrip FILE: forms a controller configuration from FILE's bytes
// (fresh record, defaults, decoding; no network, no cache, no logging) and
// writes the record to standard output as the configuration writer lays it
// out, without the extra line feed the file gets. When forming returns an
// error its text and a line feed go to standard error and the exit status is
// 2. A file that cannot be read gives a one-line message on standard error
// and status 1; a record the writer refuses gives its error and status 3.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "internal/pkg/kestrovaconf/datastructure.hpp"

namespace {

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(std::size_t(n));
  }
  return true;
}

// Reads the whole file; the buffer is sized from the file's status so that a
// large file is not copied while it grows.
bool ReadFile(const char* path, std::string& out, std::string& problem) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(std::size_t(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    WriteAll(2, "usage: conf_roundtrip FILE\n");
    return 1;
  }
  std::string text, problem;
  if (!ReadFile(argv[1], text, problem)) {
    WriteAll(2, std::string("conf_roundtrip: cannot read ") + argv[1] + ": " + problem + "\n");
    return 1;
  }
  kestrovaconf::FormResult formed = kestrovaconf::FormConfig(text);
  text.clear();
  text.shrink_to_fit();
  kestrovaconf::TextResult out = kestrovaconf::ConfigText(formed.conf);
  if (!out.err.ok()) {
    WriteAll(2, out.err.message() + "\n");
    return 3;
  }
  WriteAll(1, out.text);
  if (!formed.err.ok()) {
    WriteAll(2, formed.err.message() + "\n");
    return 2;
  }
  return 0;
}
