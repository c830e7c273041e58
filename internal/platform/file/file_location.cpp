#include "internal/platform/file/file_location.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace platform::file::detail {
namespace {

// Links followed at the end of the path, as the system does for an open.
constexpr int kMaxLinks = 40;

// Whether the caller may follow a link with status `link` in a directory
// with status `dir`: the link is the caller's, the directory is not sticky
// and writable by everyone, or the link belongs to the directory's owner.
bool MayFollow(const struct stat& dir, const struct stat& link) {
  if (SameOwner(link.st_uid, ::geteuid())) return true;
  if ((dir.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return SameOwner(link.st_uid, dir.st_uid);
}

// The first number in the file at `path`, or -1 when it cannot be read.
long ReadNumber(const char* path) {
  const UniqueFd fd(::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC));
  char text[32] = {};
  if (fd.get() < 0 || ::read(fd.get(), text, sizeof text - 1) <= 0) return -1;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return end == text ? -1 : value;
}

// Whether `uid` is a user ID of this process's user namespace: one of the
// ranges of /proc/self/uid_map holds it. When the map cannot be read, no
// namespace is assumed and every ID counts as mapped.
bool MappedHere(uid_t uid) {
  const UniqueFd fd(::open("/proc/self/uid_map", O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return true;
  std::string map;
  char buf[512];
  for (ssize_t n; (n = ::read(fd.get(), buf, sizeof buf)) > 0;) map.append(buf, static_cast<std::size_t>(n));
  const char* p = map.c_str();
  for (;;) {
    char* end = nullptr;
    const unsigned long inside = std::strtoul(p, &end, 10);
    if (end == p) return false;
    p = end;
    (void)std::strtoul(p, &end, 10);  // the ID outside
    p = end;
    const unsigned long count = std::strtoul(p, &end, 10);
    if (end == p) return false;
    p = end;
    if (uid >= inside && uid - inside < count) return true;
  }
}

// Whether `uid`, as the system shows it in this user namespace, is the
// overflow ID that stands for every owner the namespace does not map.
bool Unmapped(uid_t uid) {
  const long overflow = ReadNumber("/proc/sys/kernel/overflowuid");
  if (uid != static_cast<uid_t>(overflow < 0 ? 65534 : overflow)) return false;
  return !MappedHere(uid);
}

}  // namespace

int ProtectionLevel(const char* setting) {
  const long level = ReadNumber(setting);
  return level < 0 ? 2 : static_cast<int>(level);
}

bool SameOwner(uid_t a, uid_t b) { return a == b && !Unmapped(a); }

Error MayOpenInSticky(const Location& at, const struct stat& file) {
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode)) return {};
  struct stat dir {};
  if (::fstat(at.dir.get(), &dir) != 0) return Error::Errno(errno);
  if ((dir.st_mode & S_ISVTX) == 0 || (dir.st_mode & (S_IWOTH | S_IWGRP)) == 0) return {};
  if (SameOwner(file.st_uid, dir.st_uid) || SameOwner(file.st_uid, ::geteuid())) return {};
  const int level = ProtectionLevel(S_ISFIFO(file.st_mode) ? kProtectedFifos : kProtectedRegular);
  if (level <= 0) return {};
  if ((dir.st_mode & S_IWOTH) != 0 || level >= 2) return Error::Errno(EACCES);
  return {};
}

Error Resolve(const char* path, Location& out) {
  std::string rest = path;
  UniqueFd base;
  for (int links = 0;; ++links) {
    if (rest.empty()) return Error::Errno(ENOENT);
    const std::size_t slash = rest.find_last_of('/');
    std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    // "dir/" names a directory, never a file to write.
    if (name.empty()) return Error::Errno(EISDIR);
    const std::string dir_text = slash == std::string::npos ? "." : slash == 0 ? "/" : rest.substr(0, slash);
    UniqueFd dir(::openat(base.get() < 0 ? AT_FDCWD : base.get(), dir_text.c_str(),
                          O_PATH | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
    if (dir.get() < 0) return Error::Errno(errno);
    // The entry itself, not what it leads to: its owner and, for a link, its
    // text then come from the one entry, however fast another process swaps
    // the name.
    const UniqueFd entry(::openat(dir.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (entry.get() < 0 && errno != ENOENT) return Error::Errno(errno);
    if (entry.get() >= 0 && ::fstat(entry.get(), &st) != 0) return Error::Errno(errno);
    if (entry.get() < 0 || !S_ISLNK(st.st_mode)) {
      // Nothing there yet, or not a link: this is the entry.
      out.dir = std::move(dir);
      out.name = std::move(name);
      return {};
    }
    if (links == kMaxLinks) return Error::Errno(ELOOP);
    struct stat dir_st {};
    if (::fstat(dir.get(), &dir_st) != 0) return Error::Errno(errno);
    if (!MayFollow(dir_st, st) && ProtectionLevel(kProtectedSymlinks) != 0) return Error::Errno(EACCES);
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(entry.get(), "", target, sizeof target);
    if (n < 0) return Error::Errno(errno);
    if (static_cast<std::size_t>(n) == sizeof target) return Error::Errno(ENAMETOOLONG);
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
  return UniqueFd(::openat(at.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC));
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
