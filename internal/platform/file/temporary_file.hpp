// The life of the file a replacement writes before it takes the target's
// place: made in the target's directory (unnamed, O_TMPFILE, where the file
// system has that; named otherwise), locked, given the target's owner,
// extended attributes and mode, then put in place or discarded; and the
// removal of such files that a killed writer left behind.
//
// Named temporary files are called ".<name>.tmp-" followed by 16 lower-case
// hexadecimal digits, the name cut short so that the whole fits in 255 bytes.
// Every writer holds an open-file-description lock (F_OFD_SETLK) on its
// temporary from its creation on, and on the target while it replaces it, so
// that writers of one file take turns and a leftover can be told from the
// temporary of a writer still running.
//
//   file::detail::Temporary temp(at);
//   if (const Error e = temp.Make(0600, file::detail::Kinds::kUnnamedFirst); !e.ok()) { ... }
//   ... write temp.fd() ...
//   if (const Error e = temp.Publish(file::detail::Placing::kReplace); !e.ok()) { ... }
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "internal/platform/error.hpp"
#include "internal/platform/file/file_location.hpp"
#include "internal/platform/unique_fd.hpp"

namespace platform::file::detail {

// Which temporary files Make may use.
enum class Kinds {
  kUnnamedFirst,  // unnamed, or named where the file system has no unnamed files
  kNamedOnly,     // named only, as on a file system without unnamed files
  kUnnamedOnly,   // unnamed only (a directory where a named one could not be removed)
};

// Where Publish puts the temporary: over the file there, or under a name
// that nothing holds yet.
enum class Placing { kReplace, kCreate };

class Temporary {
 public:
  // A temporary in `at.dir`; `at` must outlive it.
  explicit Temporary(const Location& at) : at_(at) {}
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  // A named file not yet put in place is removed, also when an exception
  // (running out of memory) ends the replacement.
  ~Temporary() { Discard(); }

  // Makes the file, with permission bits `mode` less the file-creation mask,
  // and locks it. Returns success or the errno of the creation (as
  // Error::Errno); EOPNOTSUPP for
  // kUnnamedOnly where the file system has no unnamed files.
  [[nodiscard]] Error Make(mode_t mode, Kinds kinds);
  // The open file; negative before Make.
  [[nodiscard]] int fd() const { return fd_.get(); }
  // Whether the file has a name in the directory (not yet put in place).
  [[nodiscard]] bool named() const { return !name_.empty(); }

  // The step of TakeOver's failure when an extended attribute cannot be
  // carried over (see CarryAttributes); its errnum is ENOTSUP.
  static constexpr std::string_view kCarryAttributes = "carry attributes";

  // Gives the file the owner (when running as root), the extended
  // attributes and the permission bits of the file `like_fd` with status
  // `like`. Returns success, or the failure with the name of the failed call
  // ("chown", "chmod") or kCarryAttributes as its step and no subject: the
  // caller names the file.
  [[nodiscard]] Error TakeOver(int like_fd, const struct stat& like);

  // Puts the file at `at.name`. Returns success, or the errno (as
  // Error::Errno): EEXIST when
  // creating and the name is taken; ENOENT when an unnamed file cannot be
  // linked here (no /proc and no privilege for the direct way), the file then
  // as it was. The file stays open (and locked) until this object goes.
  [[nodiscard]] Error Publish(Placing how);

  // Closes and, if it has a name, removes the file.
  void Discard();

 private:
  Error LinkUnnamed(const char* name) const;
  Error GiveName();

  const Location& at_;
  UniqueFd fd_;
  std::string name_;  // empty while unnamed, and once put in place
};

// Copies the extended attributes of `from` to `to`: the access ACL
// (system.posix_acl_access; removed from `to` when `from` has none), user.*
// and security.* ones, leaving alone those `to` already has with the same
// value. XFS's on-disk copy of the access ACL (trusted.SGI_ACL_FILE, listed
// to root) goes with the ACL and is not counted. Returns false when `from`
// has any other attribute (trusted.*, other system.* ones) or one cannot be
// read or set (not permitted to this caller); true when all are carried over
// or the file system has none.
[[nodiscard]] bool CarryAttributes(int from, int to);

// How long LockForWriting waits for a lock that another holds.
inline constexpr int kLockWaitMilliseconds = 10'000;

// Takes an open-file-description write lock on the whole of `fd` (open for
// writing), waiting for it with `wait` for at most kLockWaitMilliseconds:
// any lock conflicts, a reader's read lock too, so no holder may keep a
// writer waiting longer. Returns success or the errno (as Error::Errno):
// EAGAIN when another still holds a lock (at once without `wait`); EINTR when a signal caught by a
// handler ended the wait; ENOLCK or EINVAL where the file system has no
// locks. Signal dispositions are left alone.
[[nodiscard]] Error LockForWriting(int fd, bool wait);

// The process that holds a lock on `fd` conflicting with a write lock, as
// F_OFD_GETLK tells it: its ID for a lock taken with lockf(3) or F_SETLK; 0
// when none holds one or the holder is an open file description (an
// F_OFD_SETLK lock names no process).
[[nodiscard]] pid_t LockHolder(int fd);

// Removes the temporary files of `at.name` in `at.dir` that writers left
// behind when they were killed: regular files with exactly the temporary
// name's form, one link, at least one byte, owned by the user this process
// runs as and locked by no one. A directory that cannot be listed is left
// as it is.
void RemoveLeftovers(const Location& at);

}  // namespace platform::file::detail
