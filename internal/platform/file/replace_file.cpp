#include "internal/platform/file/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "internal/platform/file/sys_error.hpp"

namespace platform::file {
namespace {

// Closes the descriptor it owns when it goes out of scope, unless released.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

ReplaceResult OpenFailure(std::string_view path, int errnum) {
  return {ReplaceStatus::kOpenFailed, detail::PathError("open", path, errnum)};
}

ReplaceResult WriteFailure(std::string_view operation, std::string_view path, int errnum) {
  return {ReplaceStatus::kWriteFailed, detail::PathError(operation, path, errnum)};
}

// Writes all of `bytes` at the descriptor's position; returns 0 or the errno
// of the write that failed.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t chunk = bytes.size() < std::size_t{1} << 30 ? bytes.size() : std::size_t{1} << 30;
    const ssize_t n = ::write(fd, bytes.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A regular file or device that takes no byte and reports no error can
    // never finish; treat it as an I/O failure instead of spinning.
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::string DirName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a chain of symbolic links at the end of `path` leads to; the last
// link's target may not exist yet. Stops early on any error, leaving the
// failure for the next open to report.
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) break;
    link.resize(static_cast<std::size_t>(n));
    // A relative link is relative to the directory holding the link. The text
    // is not cleaned: ".." must be resolved by the file system.
    path = link.front() == '/' ? link : DirName(path) + "/" + link;
  }
  return path;
}

// Makes a completed rename or creation durable. Some file systems refuse
// fsync on a directory; the new contents are in place either way.
void SyncDirectory(const std::string& dir) {
  const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

// The regular file behind `fd` is rewritten from its start: the file is cut
// to length zero first, so a failure part-way leaves it short.
ReplaceResult WriteInPlace(int fd, std::string_view path, std::string_view bytes, bool truncate) {
  if (truncate && ::ftruncate(fd, 0) != 0) return WriteFailure("truncate", path, errno);
  if (const int e = WriteAll(fd, bytes); e != 0) return WriteFailure("write", path, e);
  // Devices and pipes may not support fsync; for them it means nothing.
  if (truncate && ::fsync(fd) != 0) return WriteFailure("sync", path, errno);
  return {};
}

// True when `errnum`, from making the temporary file or renaming it, says the
// directory does not allow that (rather than, say, that the disk is full), so
// that writing the opened file in place is the remaining way.
bool DirectoryRefuses(int errnum) {
  return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == EBUSY || errnum == EXDEV;
}

}  // namespace

ReplaceResult ReplaceFileContents(std::string_view path, std::string_view bytes) {
  if (path.find('\0') != std::string_view::npos) return OpenFailure(path, EINVAL);
  const std::string c_path(path);

  // Open the way a plain open would (following links, for reading and
  // writing) but without cutting the file, so that its errors are the ones
  // that open reports and nothing is lost yet.
  UniqueFd fd(::open(c_path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) {
    // Create it with O_EXCL at the end of any link chain (O_EXCL refuses to
    // go through a link), so that we know it is ours and new.
    const std::string target = ResolveLinks(c_path);
    UniqueFd created(::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (created.get() < 0) return OpenFailure(path, errno);
    const int e = WriteAll(created.get(), bytes);
    if (e != 0 || ::fsync(created.get()) != 0) {
      const int err = e != 0 ? e : errno;
      // It held nothing before; leave no half-written file behind.
      ::unlink(target.c_str());
      return WriteFailure(e != 0 ? "write" : "sync", path, err);
    }
    SyncDirectory(DirName(target));
    return {};
  }
  if (fd.get() < 0) return OpenFailure(path, errno);

  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return WriteFailure("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return WriteInPlace(fd.get(), path, bytes, /*truncate=*/false);

  const std::string target = ResolveLinks(c_path);
  const std::string dir = DirName(target);
  const std::string base = target.substr(target.find_last_of('/') + 1);
  std::string temp = dir + "/." + base + ".tmp-XXXXXX";
  UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) {
    if (DirectoryRefuses(errno)) return WriteInPlace(fd.get(), path, bytes, /*truncate=*/true);
    return WriteFailure("create temporary file for", path, errno);
  }

  // From here on the old file is untouched until the rename; any failure
  // removes the temporary file and leaves it as it was.
  auto abandon = [&](std::string_view operation, int errnum) {
    ::close(out.release());
    ::unlink(temp.c_str());
    return WriteFailure(operation, path, errnum);
  };
  if (const int e = WriteAll(out.get(), bytes); e != 0) return abandon("write", e);
  // Owner first: changing it clears set-user-ID and set-group-ID bits, which
  // the mode change then puts back.
  if (::geteuid() == 0 && ::fchown(out.get(), st.st_uid, st.st_gid) != 0) return abandon("chown", errno);
  if (::fchmod(out.get(), st.st_mode & 07777) != 0) return abandon("chmod", errno);
  if (::fsync(out.get()) != 0) return abandon("sync", errno);
  // A failed close of the new file can mean lost data, and the old file is
  // still intact, so it counts here.
  if (::close(out.release()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return WriteFailure("close", path, e);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    // A file mounted over (EBUSY) or a rename the directory refuses: the file
    // itself is open for writing, so write it there.
    if (DirectoryRefuses(e)) return WriteInPlace(fd.get(), path, bytes, /*truncate=*/true);
    return WriteFailure("rename", path, e);
  }
  SyncDirectory(dir);
  return {};
}

}  // namespace platform::file
