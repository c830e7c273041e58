#include "internal/platform/file/replace_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <utility>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/file/sys_error.hpp"
#include "internal/platform/file/write_all.hpp"
#include "internal/platform/unique_fd.hpp"

namespace platform::file {
namespace {

// Two creators racing, a file appearing and vanishing again, or the path
// leading to another file after the open send the replacement round again,
// with nothing changed; this many rounds, then it gives up with the last
// round's error.
constexpr int kMaxRounds = 64;
// Links followed at the end of the path, as the system does for an open.
constexpr int kMaxLinks = 40;

ReplaceResult OpenFailure(std::string_view path, int errnum) {
  return {ReplaceStatus::kOpenFailed, detail::PathError("open", path, errnum)};
}

ReplaceResult WriteFailure(std::string_view operation, std::string_view path, int errnum) {
  return {ReplaceStatus::kWriteFailed, detail::PathError(operation, path, errnum)};
}

// The path led to another file (or to none) after the open: something moved
// the file or a link on the way. Nothing has been written.
ReplaceResult Moved(std::string_view path) {
  std::string message = "replace ";
  message += path;
  message += ": the path no longer leads to the opened file; nothing was written";
  return {ReplaceStatus::kWriteFailed, Error(std::move(message))};
}

// Where a path ends: the directory holding its last entry, held open so that
// every later step works on that directory and not on the path's text again,
// and the entry's name in it.
struct Location {
  UniqueFd dir;
  std::string name;
};

// Follows `path` to the entry it names, following symbolic links at its end
// (each link's text relative to the directory holding the link). The entry
// itself need not exist. Returns 0 or the errno that a plain open of `path`
// would report for the same failure.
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
    char target[PATH_MAX + 1];
    const ssize_t n = ::readlinkat(dir.get(), name.c_str(), target, sizeof target);
    if (n < 0) {
      // Not a link, or nothing there yet: this is the entry.
      if (errno != EINVAL && errno != ENOENT) return errno;
      out.dir = std::move(dir);
      out.name = std::move(name);
      return 0;
    }
    if (static_cast<std::size_t>(n) == sizeof target) return ENAMETOOLONG;
    if (links == kMaxLinks) return ELOOP;
    rest.assign(target, static_cast<std::size_t>(n));
    base = std::move(dir);
  }
}

// Whether the entry `at` names the file `st` describes.
bool SameFile(const Location& at, const struct stat& st) {
  struct stat now {};
  return ::fstatat(at.dir.get(), at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == st.st_dev && now.st_ino == st.st_ino;
}

// Makes a completed rename or creation durable. Some file systems refuse
// fsync on a directory; the new contents are in place either way.
void SyncDirectory(const Location& at) {
  const UniqueFd fd(::openat(at.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());
}

// True when `errnum`, from making the temporary file or renaming it, says the
// directory does not allow that (rather than, say, that the disk is full), so
// that writing the opened file in place is the remaining way.
bool DirectoryRefuses(int errnum) {
  return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == EBUSY || errnum == EXDEV;
}

// Temporary names are "." + name + ".tmp-" and this many random characters,
// the name cut short so that the whole stays within the 255 bytes a directory
// entry may have.
constexpr std::size_t kRandomChars = 6;

std::string TemporaryPrefix(const std::string& name) {
  return "." + name.substr(0, 255 - 1 - 5 - kRandomChars) + ".tmp-";
}

// Whether `entry` is a temporary name that TemporaryName made for `name`.
bool IsTemporaryOf(std::string_view entry, const std::string& name) {
  const std::string prefix = TemporaryPrefix(name);
  if (entry.size() != prefix.size() + kRandomChars || entry.substr(0, prefix.size()) != prefix) return false;
  for (const char c : entry.substr(prefix.size())) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes temporary files of `at.name` that an earlier replacement left
// behind when it was killed between making and renaming one. A replacement
// holds a lock on its temporary file for as long as it runs, and the system
// drops the lock of a process that dies, so a file that can be locked is a
// leftover. An empty one stays: another replacement may just have made it and
// not yet locked it (it locks before it writes). Only regular files with that
// exact form of name and a single link go; a directory that cannot be listed
// is left as it is.
void RemoveLeftovers(const Location& at) {
  const int fd = ::openat(at.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, at.name)) continue;
    struct stat named {};
    if (::fstatat(at.dir.get(), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) {
      continue;
    }
    const UniqueFd leftover(
        ::openat(at.dir.get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (leftover.get() < 0 || ::fstat(leftover.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_size == 0 || st.st_dev != named.st_dev || st.st_ino != named.st_ino ||
        ::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0) {
      continue;
    }
    (void)::unlinkat(at.dir.get(), entry->d_name, 0);
  }
  ::closedir(dir);
}

// A fresh temporary name for `name`.
std::string TemporaryName(const std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kRandomChars];
  if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    auto seed = static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(::getpid()) << 20);
    for (unsigned char& c : random) c = static_cast<unsigned char>(seed >>= 5);
  }
  std::string temp = TemporaryPrefix(name);
  for (const unsigned char c : random) temp += kChars[c % (sizeof kChars - 1)];
  return temp;
}

// The file the new text is written to before it takes the target's place:
// unnamed (O_TMPFILE), so that a crash leaves nothing behind, or, where the
// file system has no unnamed files, named.
struct Temporary {
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  // A named file not yet put in place is removed, also when an exception
  // (running out of memory) ends the replacement.
  ~Temporary() {
    if (!name.empty()) (void)::unlinkat(dir, name.c_str(), 0);
  }

  UniqueFd fd;
  std::string name;  // empty while unnamed, and once put in place
  int dir = -1;      // the directory holding `name`
};

// Makes the temporary file in `at.dir` with permission bits `mode` (less the
// file-creation mask). Returns 0 or the errno of the creation.
int MakeTemporary(const Location& at, mode_t mode, bool unnamed_first, Temporary& out) {
  if (unnamed_first) {
    out.fd = UniqueFd(::openat(at.dir.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    // Locked before it gets a name, so that no other replacement can take
    // it for a leftover.
    if (out.fd.get() >= 0) {
      (void)::flock(out.fd.get(), LOCK_EX | LOCK_NB);
      return 0;
    }
    // Only a file system without unnamed files falls through to a named one;
    // EISDIR: a kernel that does not know O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryName(at.name);
    out.fd = UniqueFd(::openat(at.dir.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.fd.get() >= 0) {
      // Another replacement could take it for a leftover only between the
      // creation and this lock.
      (void)::flock(out.fd.get(), LOCK_EX | LOCK_NB);
      out.name = std::move(name);
      out.dir = at.dir.get();
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Removes a named temporary file again.
void Discard(const Location& at, Temporary& temp) {
  temp.fd.reset();
  if (!temp.name.empty()) (void)::unlinkat(at.dir.get(), temp.name.c_str(), 0);
  temp.name.clear();
}

// Gives the unnamed temporary file the name `name` in `at.dir`; fails with
// EEXIST when that name is taken. ENOENT: unnamed files cannot be linked
// here (no /proc and no privilege for the direct way).
int LinkUnnamed(const Location& at, const Temporary& temp, const char* name) {
  if (::linkat(temp.fd.get(), "", at.dir.get(), name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  char self[48];
  const int n = std::snprintf(self, sizeof self, "/proc/self/fd/%d", temp.fd.get());
  if (n < 0 || std::size_t(n) >= sizeof self) return ENAMETOOLONG;
  if (::linkat(AT_FDCWD, self, at.dir.get(), name, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// Puts the finished temporary file at `at`: with `replace`, over the file
// there; without, only if nothing is there (EEXIST otherwise). An unnamed
// file that cannot be linked gives ENOENT, and `temp` stays as it is.
int Publish(const Location& at, Temporary& temp, bool replace) {
  if (temp.name.empty()) {
    if (!replace) return LinkUnnamed(at, temp, at.name.c_str());
    // A name is needed for the rename; it exists only for these two calls.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryName(at.name);
      const int e = LinkUnnamed(at, temp, name.c_str());
      if (e == EEXIST) continue;
      if (e != 0) return e;
      temp.name = std::move(name);
      temp.dir = at.dir.get();
      break;
    }
    if (temp.name.empty()) return EEXIST;
  }
  if (replace) {
    if (::renameat(at.dir.get(), temp.name.c_str(), at.dir.get(), at.name.c_str()) != 0) return errno;
    temp.name.clear();
    return 0;
  }
  if (::renameat2(at.dir.get(), temp.name.c_str(), at.dir.get(), at.name.c_str(), RENAME_NOREPLACE) == 0) {
    temp.name.clear();
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // No RENAME_NOREPLACE here: a hard link refuses a taken name as well.
  if (::linkat(at.dir.get(), temp.name.c_str(), at.dir.get(), at.name.c_str(), 0) != 0) return errno;
  (void)::unlinkat(at.dir.get(), temp.name.c_str(), 0);
  temp.name.clear();
  return 0;
}

// The regular file behind `fd` is rewritten from its start. The space for
// the new text is reserved first, so that a full disk or quota, or a file
// size limit, fails before a byte is overwritten; the old text's tail is cut
// off only after the new text is written.
ReplaceResult OverwriteInPlace(int fd, std::string_view path, std::string_view bytes) {
  if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                      bytes.size() > limit.rlim_cur) {
    return WriteFailure("write", path, EFBIG);
  }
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
  if (const int e = WriteAllAt(fd, bytes, 0); e != 0) return WriteFailure("write", path, e);
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return WriteFailure("truncate", path, errno);
  if (::fsync(fd) != 0) return WriteFailure("sync", path, errno);
  return {};
}

// The step that failed, for the error text, and its error number.
struct Failed {
  std::string_view operation;
  int errnum = 0;
};

// Makes the temporary file in `at.dir` (with permission bits `mode`, less the
// file-creation mask) and writes `bytes` to it; with `like`, gives it that
// file's owner (when root) and permission bits. On failure nothing is left.
Failed Prepare(const Location& at, mode_t mode, const struct stat* like, std::string_view bytes,
               bool unnamed_first, Temporary& temp) {
  if (const int e = MakeTemporary(at, mode, unnamed_first, temp); e != 0) return {"create", e};
  auto abandon = [&](std::string_view operation, int errnum) {
    Discard(at, temp);
    return Failed{operation, errnum};
  };
  if (const int e = WriteAll(temp.fd.get(), bytes); e != 0) return abandon("write", e);
  if (like != nullptr) {
    // Owner first: changing it clears set-user-ID and set-group-ID bits, which
    // the mode change then puts back.
    if (::geteuid() == 0 && ::fchown(temp.fd.get(), like->st_uid, like->st_gid) != 0) {
      return abandon("chown", errno);
    }
    if (::fchmod(temp.fd.get(), like->st_mode & 07777) != 0) return abandon("chmod", errno);
  }
  if (::fsync(temp.fd.get()) != 0) return abandon("sync", errno);
  return {};
}

// Replaces the regular file `fd`, opened through `c_path`, whose status is
// `st`. Sets `raced` when the path, resolved after the open, leads to another
// file (a link swapped, another writer's rename); nothing is changed then,
// and the next round opens whatever the path leads to now.
ReplaceResult ReplaceExisting(const CPath& c_path, std::string_view path, int fd, const struct stat& st,
                              std::string_view bytes, bool unnamed_first, bool& raced) {
  // The one resolution of the path: from here on every step works on the
  // directory found now, and only on the file that was opened. Owner and
  // mode are taken from that file, so they must go to no other.
  Location at;
  if (Resolve(c_path.c_str(), at) != 0 || !SameFile(at, st)) {
    raced = true;
    return Moved(path);
  }
  // A second name of the file would keep the old text if it were replaced.
  if (st.st_nlink > 1) return OverwriteInPlace(fd, path, bytes);

  for (bool unnamed = unnamed_first;; unnamed = false) {
    Temporary temp;
    if (const Failed f = Prepare(at, 0600, &st, bytes, unnamed, temp); f.errnum != 0) {
      if (f.operation == "create") {
        if (DirectoryRefuses(f.errnum)) return OverwriteInPlace(fd, path, bytes);
        return WriteFailure("create temporary file for", path, f.errnum);
      }
      return WriteFailure(f.operation, path, f.errnum);
    }
    // Not checked again before the rename: only one who may write the
    // directory can have changed the entry since, and such a one could
    // replace it anyway. The new file gets the opened file's owner and mode
    // and takes the name that file had.
    const bool was_unnamed = temp.name.empty();
    const int e = Publish(at, temp, /*replace=*/true);
    if (e == 0) {
      RemoveLeftovers(at);
      SyncDirectory(at);
      return {};
    }
    Discard(at, temp);
    // Unnamed files cannot be linked here: once more with a named one.
    if (e == ENOENT && was_unnamed) continue;
    // A file mounted over (EBUSY) or a rename the directory refuses: the file
    // itself is open for writing, so write it there.
    if (DirectoryRefuses(e)) return OverwriteInPlace(fd, path, bytes);
    return WriteFailure("rename", path, e);
  }
}

// Creates the file `c_path` leads to, which did not exist when opened. Sets
// `raced` when another process made it in the meantime; nothing is changed
// then.
ReplaceResult CreateNew(const CPath& c_path, std::string_view path, std::string_view bytes,
                        bool unnamed_first, bool& raced) {
  Location at;
  if (const int e = Resolve(c_path.c_str(), at); e != 0) return OpenFailure(path, e);
  // A plain open checks the name's length when it creates the entry; an
  // unnamed file would meet the check only at the end.
  if (at.name.size() > NAME_MAX) return OpenFailure(path, ENAMETOOLONG);
  for (bool unnamed = unnamed_first;; unnamed = false) {
    Temporary temp;
    if (const Failed f = Prepare(at, 0644, nullptr, bytes, unnamed, temp); f.errnum != 0) {
      // Creating the file is the step a plain open would have failed at.
      if (f.operation == "create") return OpenFailure(path, f.errnum);
      return WriteFailure(f.operation, path, f.errnum);
    }
    const bool was_unnamed = temp.name.empty();
    const int e = Publish(at, temp, /*replace=*/false);
    if (e == 0) {
      RemoveLeftovers(at);
      SyncDirectory(at);
      return {};
    }
    Discard(at, temp);
    if (e == ENOENT && was_unnamed) continue;
    if (e == EEXIST) {
      raced = true;
      return WriteFailure("create", path, e);
    }
    // What a plain open would have reported on creating the entry.
    return OpenFailure(path, e);
  }
}

// ReplaceFileContents itself; may throw std::bad_alloc.
ReplaceResult Replace(std::string_view path, std::string_view bytes, bool unnamed_first) {
  if (path.find('\0') != std::string_view::npos) return OpenFailure(path, EINVAL);
  const CPath c_path(path);
  ReplaceResult result;
  for (int round = 0; round < kMaxRounds; ++round) {
    // Open the way a plain open would (following links, for reading and
    // writing) but without cutting the file, so that its errors are the ones
    // that open reports and nothing is lost yet.
    const UniqueFd fd(::open(c_path.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0 && errno != ENOENT) return OpenFailure(path, errno);
    if (fd.get() < 0) {
      bool raced = false;
      result = CreateNew(c_path, path, bytes, unnamed_first, raced);
      if (raced) continue;
      return result;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return WriteFailure("stat", path, errno);
    // A device or pipe (/dev/null) takes the bytes as they come.
    if (!S_ISREG(st.st_mode)) {
      if (const int e = WriteAll(fd.get(), bytes); e != 0) return WriteFailure("write", path, e);
      return {};
    }
    bool raced = false;
    result = ReplaceExisting(c_path, path, fd.get(), st, bytes, unnamed_first, raced);
    if (!raced) return result;
  }
  return result;
}

}  // namespace

namespace detail {

ReplaceResult ReplaceFileContents(std::string_view path, std::string_view bytes, TemporaryFiles temporaries) {
  try {
    return Replace(path, bytes, temporaries == TemporaryFiles::kUnnamedFirst);
  } catch (const std::bad_alloc&) {
    // Allocations happen before the target is touched, or while the text of
    // a failure that happened anyway is made; a named temporary file went
    // with the unwinding either way.
    return {ReplaceStatus::kWriteFailed,
            Error("replace " + std::string(path) + ": " + SystemErrorText(ENOMEM))};
  }
}

}  // namespace detail

ReplaceResult ReplaceFileContents(std::string_view path, std::string_view bytes) {
  return detail::ReplaceFileContents(path, bytes, detail::TemporaryFiles::kUnnamedFirst);
}

}  // namespace platform::file
