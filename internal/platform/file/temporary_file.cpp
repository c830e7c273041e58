#include "internal/platform/file/temporary_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace platform::file::detail {
namespace {

// Random names tried before giving up on a directory full of them.
constexpr int kNameAttempts = 100;
// Reads of an attribute list or value that grew between asking its size and
// reading it, before giving up.
constexpr int kAttributeAttempts = 8;
// Temporary names are "." + name + ".tmp-" and this many hexadecimal digits.
constexpr std::size_t kRandomDigits = 16;
constexpr std::size_t kMaxEntryName = 255;
constexpr std::string_view kSuffix = ".tmp-";
constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kXfsAccessAcl = "trusted.SGI_ACL_FILE";

std::string TemporaryPrefix(const std::string& name) {
  std::string prefix = ".";
  prefix += name.substr(0, kMaxEntryName - 1 - kSuffix.size() - kRandomDigits);
  prefix += kSuffix;
  return prefix;
}

// Whether `entry` has the form of a temporary name of `name`.
bool IsTemporaryOf(std::string_view entry, const std::string& name) {
  const std::string prefix = TemporaryPrefix(name);
  if (entry.size() != prefix.size() + kRandomDigits || entry.substr(0, prefix.size()) != prefix) return false;
  for (const char c : entry.substr(prefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A fresh temporary name for `name`.
std::string TemporaryName(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  unsigned char random[kRandomDigits / 2];
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto seed = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
    for (unsigned char& c : random) c = static_cast<unsigned char>(seed >>= 3);
  }
  std::string temp = TemporaryPrefix(name);
  for (const unsigned char c : random) {
    temp += kDigits[c >> 4];
    temp += kDigits[c & 0xf];
  }
  return temp;
}

// Whether someone holds a write lock on `fd` (open for reading): a read lock
// cannot be had then.
bool LockedByAnother(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) != 0;
}

// Reads `size_of(nullptr, 0)`-sized data with `read(buffer, size)` into
// `out`, again when it grew in between. Returns false with errno set.
template <typename Read>
bool ReadSized(Read read, std::string& out) {
  for (int attempt = 0; attempt < kAttributeAttempts; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    const ssize_t n = read(out.data(), out.size());
    if (n >= 0) {
      out.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

bool ReadAttribute(int fd, const char* name, std::string& value) {
  return ReadSized([&](char* buf, std::size_t size) { return ::fgetxattr(fd, name, buf, size); }, value);
}

// Whether this process carries attributes of the name over to a new file.
bool Carried(std::string_view name) {
  return name == kAccessAcl || name.substr(0, 5) == "user." || name.substr(0, 9) == "security.";
}

// Whether `name`, listed for the file `fd`, is XFS's own copy of the access
// ACL, which it lists to privileged callers beside system.posix_acl_access:
// setting the ACL on the new file makes that copy there too. Elsewhere an
// attribute of that name is one like any other.
bool AclTwin(int fd, std::string_view name) {
  if (name != kXfsAccessAcl) return false;
  struct statfs fs {};
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == XFS_SUPER_MAGIC;
}

}  // namespace

Error LockForWriting(int fd, bool wait) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start and l_len 0: the whole file, however long
  // No F_OFD_SETLKW: it would wait as long as any holder likes, a mere
  // reader's read lock included. The lock is tried again after pauses that
  // grow from 1 ms to 64 ms, until the bound; a signal that a handler catches
  // ends a pause, and with it the wait, as it ends sleep(3).
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  long pause_ns = 1'000'000;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EAGAIN && errno != EACCES) return Error::Errno(errno);
    if (!wait) return Error::Errno(EAGAIN);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long waited_ms =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (waited_ms >= kLockWaitMilliseconds) return Error::Errno(EAGAIN);
    const timespec pause{0, pause_ns};
    if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) return Error::Errno(EINTR);
    if (pause_ns < 64'000'000) pause_ns *= 2;
  }
  return {};
}

pid_t LockHolder(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK) return 0;
  return lock.l_pid > 0 ? lock.l_pid : 0;
}

Error Temporary::Make(mode_t mode, Kinds kinds) {
  if (kinds != Kinds::kNamedOnly) {
    fd_ = UniqueFd(::openat(at_.dir.get(), ".", O_TMPFILE | O_RDWR | O_NOCTTY | O_CLOEXEC, mode));
    if (fd_.get() >= 0) {
      (void)LockForWriting(fd_.get(), /*wait=*/false);
      return {};
    }
    // Only a file system without unnamed files falls through to a named one;
    // EISDIR: a kernel that does not know O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Error::Errno(errno);
    if (kinds == Kinds::kUnnamedOnly) return Error::Errno(EOPNOTSUPP);
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(at_.name);
    fd_ = UniqueFd(
        ::openat(at_.dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode));
    if (fd_.get() >= 0) {
      // Another writer's cleanup could take it for a leftover only between
      // the creation and this lock, while it is still empty.
      (void)LockForWriting(fd_.get(), /*wait=*/false);
      name_ = std::move(name);
      return {};
    }
    if (errno != EEXIST) return Error::Errno(errno);
  }
  return Error::Errno(EEXIST);
}

Error Temporary::TakeOver(int like_fd, const struct stat& like) {
  // Owner first: changing it clears set-user-ID and set-group-ID bits and
  // file capabilities, which the attributes and the mode then put back.
  if (::geteuid() == 0 && ::fchown(fd_.get(), like.st_uid, like.st_gid) != 0) {
    return Error::System("chown", {}, errno);
  }
  if (!CarryAttributes(like_fd, fd_.get())) return Error::System(kCarryAttributes, {}, ENOTSUP);
  // After the access ACL, whose mask entry the group bits then match.
  if (::fchmod(fd_.get(), like.st_mode & 07777) != 0) return Error::System("chmod", {}, errno);
  return {};
}

void Temporary::Discard() {
  fd_.reset();
  if (!name_.empty()) (void)::unlinkat(at_.dir.get(), name_.c_str(), 0);
  name_.clear();
}

Error Temporary::LinkUnnamed(const char* name) const {
  if (::linkat(fd_.get(), "", at_.dir.get(), name, AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return Error::Errno(errno);
  char self[48];
  (void)std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_.get());
  if (::linkat(AT_FDCWD, self, at_.dir.get(), name, AT_SYMLINK_FOLLOW) == 0) return {};
  return Error::Errno(errno);
}

// A name for an unnamed file, for the rename over the target; it exists only
// for these two calls.
Error Temporary::GiveName() {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = TemporaryName(at_.name);
    Error e = LinkUnnamed(name.c_str());
    if (e.errnum() == EEXIST) continue;
    if (e.ok()) name_ = std::move(name);
    return e;
  }
  return Error::Errno(EEXIST);
}

Error Temporary::Publish(Placing how) {
  const char* target = at_.name.c_str();
  if (name_.empty()) {
    if (how == Placing::kCreate) return LinkUnnamed(target);
    if (Error e = GiveName(); !e.ok()) return e;
  }
  if (how == Placing::kReplace) {
    if (::renameat(at_.dir.get(), name_.c_str(), at_.dir.get(), target) != 0) return Error::Errno(errno);
    name_.clear();
    return {};
  }
  if (::renameat2(at_.dir.get(), name_.c_str(), at_.dir.get(), target, RENAME_NOREPLACE) == 0) {
    name_.clear();
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return Error::Errno(errno);
  // No RENAME_NOREPLACE here: a hard link refuses a taken name as well.
  if (::linkat(at_.dir.get(), name_.c_str(), at_.dir.get(), target, 0) != 0) return Error::Errno(errno);
  (void)::unlinkat(at_.dir.get(), name_.c_str(), 0);
  name_.clear();
  return {};
}

bool CarryAttributes(int from, int to) {
  std::string names;
  if (!ReadSized([&](char* buf, std::size_t size) { return ::flistxattr(from, buf, size); }, names)) {
    // No attributes on this file system: nothing to keep.
    return errno == ENOTSUP;
  }
  bool has_acl = false;
  std::string value;
  std::string present;
  for (std::size_t start = 0; start < names.size();) {
    std::size_t end = names.find('\0', start);
    if (end == std::string::npos) end = names.size();
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name.empty() || AclTwin(from, name)) continue;
    if (!Carried(name)) return false;
    if (name == kAccessAcl) has_acl = true;
    if (!ReadAttribute(from, name.c_str(), value)) {
      if (errno == ENODATA) continue;  // removed since the listing
      return false;
    }
    // Those the new file has already (a label its directory gave it) need no
    // permission to set.
    if (ReadAttribute(to, name.c_str(), present) && present == value) continue;
    if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  // An access ACL that the directory's default ACL gave the new file would
  // change who may do what.
  if (!has_acl && ::fremovexattr(to, kAccessAcl.data()) != 0 && errno != ENODATA && errno != ENOTSUP) {
    return false;
  }
  return true;
}

void RemoveLeftovers(const Location& at) {
  const UniqueDir list(OpenDirectory(at));
  if (list.get() == nullptr) return;
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(list.get())) {
    if (!IsTemporaryOf(entry->d_name, at.name)) continue;
    // Looked at before it is opened, so that no device or pipe is opened.
    struct stat named {};
    if (::fstatat(at.dir.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != me) {
      continue;
    }
    const UniqueFd leftover(
        ::openat(at.dir.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    // An empty one stays: another writer may just have made it and not yet
    // locked it (it locks before it writes).
    if (leftover.get() < 0 || ::fstat(leftover.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_size == 0 || st.st_uid != me || st.st_dev != named.st_dev || st.st_ino != named.st_ino ||
        LockedByAnother(leftover.get())) {
      continue;
    }
    (void)::unlinkat(at.dir.get(), entry->d_name, 0);
  }
}

}  // namespace platform::file::detail
