// Finding the file that a path leads to, for the file replacement: the
// directory that holds its last entry, held open so that every later step
// works on that directory and never on the path's text again, and the
// entry's name there. Symbolic links at the end of the path are followed as
// the system follows them for an open, the protected-links rule included: in
// a sticky directory that everyone may write, a link is followed only when
// the caller or the directory's owner owns it (while fs.protected_symlinks
// is on, or cannot be read). The same kind of rule for the file at the end
// (fs.protected_fifos, fs.protected_regular) is MayOpenInSticky. Inside a
// user namespace, an owner that the namespace does not map (shown as the
// overflow ID) is the same as no one, as the system holds it.
//
//   file::detail::Location at;
//   if (const Error e = file::detail::Resolve(c_path.c_str(), at); !e.ok()) { /* e.errnum() */ }
//   if (!file::detail::SameFile(at, opened)) { /* the path leads elsewhere now */ }
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "internal/platform/error.hpp"
#include "internal/platform/unique_fd.hpp"

namespace platform::file::detail {

// Where a path ends: the directory holding its last entry (an O_PATH
// descriptor) and the entry's name in it. The entry need not exist.
struct Location {
  UniqueFd dir;
  std::string name;
};

// Follows `path` to the entry it names, following links at its end (each
// link's text relative to the directory holding it), up to 40 of them.
// Returns success, or (as Error::Errno) the errno a plain open of `path`
// would report for the same failure: EACCES for a link that the protected-links rule keeps this caller
// from following, ELOOP for too many links, EISDIR for a path ending in "/".
[[nodiscard]] Error Resolve(const char* path, Location& out);

// The settings of the system's rules for sticky directories.
inline constexpr char kProtectedSymlinks[] = "/proc/sys/fs/protected_symlinks";
inline constexpr char kProtectedFifos[] = "/proc/sys/fs/protected_fifos";
inline constexpr char kProtectedRegular[] = "/proc/sys/fs/protected_regular";

// The level (0 off, 1, 2) of the setting at `setting`, one of the three
// above; 2, the strictest, when it cannot be read: refusing a file the system
// would have opened costs a failed write, opening one it would have refused
// can hand the record to another user.
[[nodiscard]] int ProtectionLevel(const char* setting);

// Whether owners `a` and `b`, as this user namespace shows them, are the same
// user: equal, and not the overflow ID of owners the namespace does not map
// (two such owners may be any two users).
[[nodiscard]] bool SameOwner(uid_t a, uid_t b);

// The rule a plain open(O_CREAT) applies to an existing FIFO or regular file
// `file` in the directory of `at` when fs.protected_fifos or
// fs.protected_regular is on (or cannot be read): in a sticky directory that
// everyone may write (at level 2 also one that only its group may write), the
// file must belong to the caller or to the directory's owner. Returns
// success, or Error::Errno(EACCES) where the rule refuses the file (or the
// errno of reading the directory's status). Other kinds of file (devices) are not concerned.
[[nodiscard]] Error MayOpenInSticky(const Location& at, const struct stat& file);

// Whether the entry `at` names (not following a link) is the file `st`
// describes (device and inode).
[[nodiscard]] bool SameFile(const Location& at, const struct stat& st);

// A descriptor of `at.dir` that reads its entries and flags (which the O_PATH
// one does not); negative with errno on failure.
[[nodiscard]] UniqueFd OpenDirectory(const Location& at);

// Whether the directory is append-only or immutable, so that a temporary
// file made there could be neither renamed over the target nor removed. False
// where the file system has no such flags.
[[nodiscard]] bool DirectoryKeepsEntries(const Location& at);

// Makes a completed rename or creation in `at.dir` durable. Some file systems
// refuse fsync on a directory; that is not reported.
void SyncDirectory(const Location& at);

}  // namespace platform::file::detail
