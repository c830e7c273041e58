#include "internal/platform/file/write_in_place.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "internal/platform/file/write_all.hpp"

namespace platform::file::detail {
namespace {

Error WriteFailure(std::string_view operation, std::string_view path, int errnum) {
  return Error::System(operation, path, errnum);
}

}  // namespace

bool OverFileSizeLimit(std::size_t size) {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur;
}

Error WriteInPlace(std::string_view path, int fd, std::string_view bytes) {
  if (OverFileSizeLimit(bytes.size())) return WriteFailure("write", path, EFBIG);
  if (!bytes.empty()) {
    const auto size = static_cast<off_t>(bytes.size());
    // Reserved beyond the end without changing the size, so that a crash
    // before the write leaves the old file as it was. Where the file system
    // cannot do that, the file is extended with zero bytes first.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0) {
      if (errno != EOPNOTSUPP) return WriteFailure("reserve space for", path, errno);
      if (const int e = ::posix_fallocate(fd, 0, size); e != 0 && e != EOPNOTSUPP) {
        return WriteFailure("reserve space for", path, e);
      }
    }
  }
  if (const int e = WriteAllAt(fd, bytes, 0).errnum(); e != 0) return WriteFailure("write", path, e);
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return WriteFailure("truncate", path, errno);
  if (::fsync(fd) != 0) return WriteFailure("sync", path, errno);
  return {};
}

}  // namespace platform::file::detail
