// A library for the process tests that run print_mnts under libfiu's POSIX
// preload (fiu-run -x): loaded after fiu-run's libraries, it enables libfiu's
// failure point "posix/io/rw/read" with a callback, so that every read(2)
// fails with EIO while the file named by READ_ERROR_FILE is open at an offset
// of READ_ERROR_AFTER bytes or more (65536 when unset): a disk whose blocks
// past that point cannot be read. It wraps no call itself; without
// READ_ERROR_FILE it does nothing.
#include <fiu-control.h>
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char target[PATH_MAX];
off_t after = 65536;

// True while some descriptor of the process names the target and stands at
// or past `after`. The failure point gives no access to the descriptor being
// read, so the file's open descriptors stand for it: the program reads
// nothing else while the file is open.
bool TargetPastTheOffset() {
  for (int fd = 0; fd < 1024; ++fd) {
    char link[32];
    (void)std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char name[PATH_MAX];
    const ssize_t n = readlink(link, name, sizeof name - 1);
    if (n < 0) continue;
    name[n] = '\0';
    if (std::strcmp(name, target) == 0 && lseek(fd, 0, SEEK_CUR) >= after) return true;
  }
  return false;
}

int Decide(const char* /*name*/, int* /*failnum*/, void** failinfo, unsigned int* /*flags*/) {
  if (!TargetPastTheOffset()) return 0;
  // The POSIX preload sets errno to the failure's information, which
  // libfiu's interface carries as a pointer.
  *failinfo = reinterpret_cast<void*>(static_cast<long>(EIO));  // NOLINT(performance-no-int-to-ptr)
  return 1;
}

__attribute__((constructor)) void Enable() {
  const char* file = std::getenv("READ_ERROR_FILE");
  if (file == nullptr) return;
  if (realpath(file, target) == nullptr) {
    // In the words of platform::SystemErrorText, which this library does not link.
    const char* reason = strerrordesc_np(errno);
    (void)std::fputs("read_error_after: realpath: ", stderr);
    for (const char* c = reason != nullptr ? reason : "unknown error"; *c != '\0'; ++c)
      (void)std::fputc(std::tolower(static_cast<unsigned char>(*c)), stderr);
    (void)std::fputc('\n', stderr);
    std::_Exit(99);
  }
  if (const char* offset = std::getenv("READ_ERROR_AFTER")) after = std::strtoll(offset, nullptr, 10);
  // fiu-run's library, loaded later and so started earlier, has started
  // libfiu and the POSIX preload by now.
  if (fiu_enable_external("posix/io/rw/read", 1, nullptr, 0, &Decide) != 0) {
    (void)std::fputs("read_error_after: fiu_enable_external failed\n", stderr);
    std::_Exit(99);
  }
}

}  // namespace
