#include "internal/platform/file/file_location.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace platform::file::detail {
namespace {

// Links followed at the end of the path, as the system does for an open.
constexpr int kMaxLinks = 40;

// Whether the system applies the protected-links rule now. When the setting
// cannot be read, the rule is applied: refusing a link the system would have
// followed costs a failed write, following one it would have refused can
// let another user choose where the file goes.
bool LinksProtected() {
  const UniqueFd fd(::open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC));
  char c = '1';
  if (fd.get() < 0 || ::read(fd.get(), &c, 1) != 1) return true;
  return c != '0';
}

// Whether the caller may follow a link with status `link` in a directory
// with status `dir`: the link is the caller's, the directory is not sticky
// and writable by everyone, or the link belongs to the directory's owner.
bool MayFollow(const struct stat& dir, const struct stat& link) {
  if (link.st_uid == ::geteuid()) return true;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link.st_uid == dir.st_uid;
}

}  // namespace

int Resolve(const char* path, Location& out) {
  std::string rest = path;
  UniqueFd base;
  for (int links = 0;; ++links) {
    if (rest.empty()) return ENOENT;
    const std::size_t slash = rest.find_last_of('/');
    std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    // "dir/" names a directory, never a file to write.
    if (name.empty()) return EISDIR;
    const std::string dir_text = slash == std::string::npos ? "." : slash == 0 ? "/" : rest.substr(0, slash);
    UniqueFd dir(
        ::openat(base.get() < 0 ? AT_FDCWD : base.get(), dir_text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return errno;
    // The entry itself, not what it leads to: its owner and, for a link, its
    // text then come from the one entry, however fast another process swaps
    // the name.
    const UniqueFd entry(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (entry.get() < 0 && errno != ENOENT) return errno;
    if (entry.get() >= 0 && ::fstat(entry.get(), &st) != 0) return errno;
    if (entry.get() < 0 || !S_ISLNK(st.st_mode)) {
      // Nothing there yet, or not a link: this is the entry.
      out.dir = std::move(dir);
      out.name = std::move(name);
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    struct stat dir_st {};
    if (::fstat(dir.get(), &dir_st) != 0) return errno;
    if (!MayFollow(dir_st, st) && LinksProtected()) return EACCES;
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(entry.get(), "", target, sizeof target);
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) == sizeof target) return ENAMETOOLONG;
    rest.assign(target, static_cast<std::size_t>(n));
    base = std::move(dir);
  }
}

bool SameFile(const Location& at, const struct stat& st) {
  struct stat now {};
  return ::fstatat(at.dir.get(), at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

UniqueFd OpenDirectory(const Location& at) {
  return UniqueFd(::openat(at.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool DirectoryKeepsEntries(const Location& at) {
  const UniqueFd fd = OpenDirectory(at);
  int flags = 0;
  if (fd.get() < 0 || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

void SyncDirectory(const Location& at) {
  const UniqueFd fd = OpenDirectory(at);
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

}  // namespace platform::file::detail
