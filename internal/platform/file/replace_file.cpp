#include "internal/platform/file/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/file/file_location.hpp"
#include "internal/platform/file/temporary_file.hpp"
#include "internal/platform/file/write_all.hpp"
#include "internal/platform/file/write_in_place.hpp"
#include "internal/platform/unique_fd.hpp"

namespace platform::file {
namespace {

using detail::Kinds;
using detail::Location;
using detail::Placing;
using detail::Temporary;

// Two creators racing, a file appearing and vanishing again, or the path
// leading to another file after the open send the replacement round again,
// with nothing changed; this many rounds, then it gives up with the last
// round's error.
constexpr int kMaxRounds = 64;
// Rounds after waiting for another writer's lock and finding the file
// replaced by that writer: each is another writer's finished write, so they
// are counted apart, with this much larger bound, as the lock does not make
// writers take turns fairly.
constexpr int kMaxWaitedRounds = 4096;

// The failure of the open, the one step whose failure OpenFailed tells.
Error OpenFailure(std::string_view path, int errnum) { return Error::System("open", path, errnum); }

Error WriteFailure(std::string_view operation, std::string_view path, int errnum) {
  return Error::System(operation, path, errnum);
}

void MovedWording(std::string& message, const Failure& f) {
  message += f.step;
  message += ' ';
  message += f.subject;
  message += ": the path no longer leads to the opened file; nothing was written";
}

// The path led to another file (or to none) after the open: something moved
// the file or a link on the way. Nothing has been written.
Error Moved(std::string_view path) { return Error::System(Failure{"replace", path}, &MovedWording); }

// True when `errnum`, from making the temporary file or renaming it, says the
// directory does not allow that (rather than, say, that the disk is full), so
// that writing the opened file in place is the remaining way.
bool DirectoryRefuses(int errnum) {
  return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == EBUSY || errnum == EXDEV;
}

// The file being replaced: open for writing, locked, and its status.
struct Existing {
  int fd = -1;
  struct stat st {};
};

// What one attempt to put a new file at the target came to.
struct Placed {
  enum class Next {
    kDone,     // `result` is the outcome
    kAgain,    // the name was taken meanwhile: another round
    kInPlace,  // nothing changed; write the existing file in place
  };
  Next next = Next::kDone;
  Error result;
};

Placed Done(Error result) { return {Placed::Next::kDone, std::move(result)}; }

// Writes `bytes` to a temporary file at `at` and puts it in place: over
// `old` when given (with its owner, attributes and mode), else under a name
// that nothing holds. A creation fails as a plain open would have failed on
// creating the entry; a replacement falls back to writing in place where
// the directory refuses the temporary or its rename, or where `old` has
// something the new file cannot be given.
Placed PutNewFile(const Location& at, std::string_view path, Kinds kinds, std::string_view bytes,
                  const Existing* old) {
  const Placing how = old != nullptr ? Placing::kReplace : Placing::kCreate;
  if (detail::OverFileSizeLimit(bytes.size())) return Done(WriteFailure("write", path, EFBIG));
  for (;;) {
    Temporary temp(at);
    if (const int e = temp.Make(old != nullptr ? 0600 : 0644, kinds).errnum(); e != 0) {
      if (how == Placing::kCreate) {
        if (e == EOPNOTSUPP && kinds == Kinds::kUnnamedOnly) return {Placed::Next::kInPlace, {}};
        return Done(OpenFailure(path, e));
      }
      if (DirectoryRefuses(e)) return {Placed::Next::kInPlace, {}};
      return Done(WriteFailure("create temporary file for", path, e));
    }
    if (const int e = WriteAll(temp.fd(), bytes).errnum(); e != 0) return Done(WriteFailure("write", path, e));
    if (old != nullptr) {
      if (const Error e = temp.TakeOver(old->fd, old->st); !e.ok()) {
        if (e.step() == Temporary::kCarryAttributes) return {Placed::Next::kInPlace, {}};
        return Done(WriteFailure(e.step(), path, e.errnum()));
      }
    }
    if (::fsync(temp.fd()) != 0) return Done(WriteFailure("sync", path, errno));
    // Not checked again before the rename: only one who may write the
    // directory can have changed the entry since, and such a one could
    // replace it anyway.
    const bool was_unnamed = !temp.named();
    const int e = temp.Publish(how).errnum();
    if (e == 0) {
      detail::RemoveLeftovers(at);
      detail::SyncDirectory(at);
      return Done({});
    }
    temp.Discard();
    // Unnamed files cannot be linked here: once more with a named one.
    if (e == ENOENT && was_unnamed && kinds == Kinds::kUnnamedFirst) {
      kinds = Kinds::kNamedOnly;
      continue;
    }
    if (how == Placing::kCreate) {
      if (e == EEXIST) return {Placed::Next::kAgain, WriteFailure("create", path, e)};
      if (e == ENOENT && kinds == Kinds::kUnnamedOnly) return {Placed::Next::kInPlace, {}};
      return Done(OpenFailure(path, e));
    }
    // A file mounted over (EBUSY) or a rename the directory refuses: the file
    // itself is open for writing, so write it there.
    if (DirectoryRefuses(e)) return {Placed::Next::kInPlace, {}};
    return Done(WriteFailure("rename", path, e));
  }
}

// Makes the missing file `at` directly under its name and writes it in
// place: for a directory that would keep a named temporary forever. A
// failed write can leave the file empty or cut there.
Placed CreateInPlace(const Location& at, std::string_view path, std::string_view bytes) {
  if (detail::OverFileSizeLimit(bytes.size())) return Done(WriteFailure("write", path, EFBIG));
  const UniqueFd fd(::openat(at.dir.get(), at.name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
  if (fd.get() < 0 && errno == EEXIST) return {Placed::Next::kAgain, WriteFailure("create", path, errno)};
  if (fd.get() < 0) return Done(OpenFailure(path, errno));
  (void)detail::LockForWriting(fd.get(), /*wait=*/true);
  Error result = detail::WriteInPlace(path, fd.get(), bytes);
  detail::SyncDirectory(at);
  return Done(std::move(result));
}

// Creates the file `c_path` leads to, which did not exist when opened.
Placed Create(const CPath& c_path, std::string_view path, std::string_view bytes, Kinds kinds) {
  Location at;
  if (const int e = detail::Resolve(c_path.c_str(), at).errnum(); e != 0) return Done(OpenFailure(path, e));
  // A plain open checks the name's length when it creates the entry; an
  // unnamed file would meet the check only at the end.
  if (at.name.size() > NAME_MAX) return Done(OpenFailure(path, ENAMETOOLONG));
  if (!detail::DirectoryKeepsEntries(at)) return PutNewFile(at, path, kinds, bytes, nullptr);
  // An unnamed file is only linked in, which such a directory allows.
  if (kinds != Kinds::kNamedOnly) {
    Placed placed = PutNewFile(at, path, Kinds::kUnnamedOnly, bytes, nullptr);
    if (placed.next != Placed::Next::kInPlace) return placed;
  }
  return CreateInPlace(at, path, bytes);
}

// Replaces the regular file `old`, opened through `c_path` and locked. Goes
// round again (kAgain) when the path, resolved after the lock, leads to
// another file: a link swapped, or another writer's replacement while this
// one waited for the lock. Owner, attributes and mode are taken from the
// opened file, so they must go to no other.
Placed ReplaceExisting(const CPath& c_path, std::string_view path, const Existing& old, std::string_view bytes,
                       Kinds kinds) {
  Location at;
  const int resolved = detail::Resolve(c_path.c_str(), at).errnum();
  // The protected-links rule refuses a link that the open followed (the
  // system's setting off, or another user namespace's view of owners).
  if (resolved == EACCES) return Done(OpenFailure(path, resolved));
  if (resolved != 0 || !detail::SameFile(at, old.st)) return {Placed::Next::kAgain, Moved(path)};
  if (const int e = detail::MayOpenInSticky(at, old.st).errnum(); e != 0) return Done(OpenFailure(path, e));
  // A second name of the file would keep the old text if it were replaced;
  // a directory that keeps every entry would keep the temporary too.
  if (old.st.st_nlink > 1 || detail::DirectoryKeepsEntries(at)) {
    return Done(detail::WriteInPlace(path, old.fd, bytes));
  }
  Placed placed = PutNewFile(at, path, kinds, bytes, &old);
  if (placed.next == Placed::Next::kInPlace) return Done(detail::WriteInPlace(path, old.fd, bytes));
  return placed;
}

// Writes `bytes` to the FIFO or device `fd`, opened through `c_path` and
// with status `st`, as they come. A FIFO goes through the same sticky
// directory rule as a regular file; one that the path no longer leads to
// sends the replacement round again.
Placed WriteStream(const CPath& c_path, std::string_view path, int fd, const struct stat& st,
                   std::string_view bytes) {
  if (S_ISFIFO(st.st_mode)) {
    Location at;
    if (const int e = detail::Resolve(c_path.c_str(), at).errnum(); e != 0) return Done(OpenFailure(path, e));
    if (!detail::SameFile(at, st)) return {Placed::Next::kAgain, Moved(path)};
    if (const int e = detail::MayOpenInSticky(at, st).errnum(); e != 0) return Done(OpenFailure(path, e));
  }
  if (const int e = WriteAll(fd, bytes).errnum(); e != 0) return Done(WriteFailure("write", path, e));
  return Done({});
}

// "lock <path>: held by process <figures[0]> for <figures[1]> s; nothing
// was written", or "held by another process" where figures[0] is 0.
void LockHeldWording(std::string& message, const Failure& f) {
  message += f.step;
  message += ' ';
  message += f.subject;
  message += ": held by ";
  if (f.figures[0] > 0) {
    message += "process ";
    message += std::to_string(f.figures[0]);
  } else {
    message += "another process";
  }
  message += " for ";
  message += std::to_string(f.figures[1]);
  message += " s; nothing was written";
}

// The error of a writer that waited kLockWaitMilliseconds for the lock of
// `fd`, or whose wait a signal ended (`errnum` EINTR). Nothing was written.
Error LockFailure(std::string_view path, int fd, int errnum) {
  if (errnum != EAGAIN) return WriteFailure("lock", path, errnum);
  const pid_t holder = detail::LockHolder(fd);
  return Error::System(Failure{"lock", path, errnum,
                               {static_cast<std::uint64_t>(holder > 0 ? holder : 0),
                                std::uint64_t{detail::kLockWaitMilliseconds / 1000}}},
                       &LockHeldWording);
}

// ReplaceFileContents itself; may throw std::bad_alloc.
Error Replace(std::string_view path, std::string_view bytes, Kinds kinds) {
  if (path.find('\0') != std::string_view::npos) return OpenFailure(path, EINVAL);
  const CPath c_path(path);
  Error result;
  int waited_rounds = 0;
  for (int round = 0; round < kMaxRounds;) {
    bool counted = true;
    // Open the way a plain open would (following links, for reading and
    // writing) but without cutting the file, so that its errors are the ones
    // that open reports and nothing is lost yet.
    // O_NOCTTY: a link to a terminal must not make it this process's
    // controlling one. O_NONBLOCK: a FIFO never holds the open, and its
    // writes go through WriteAll's bounded wait.
    const UniqueFd fd(::open(c_path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 && errno != ENOENT) return OpenFailure(path, errno);
    Placed placed;
    if (fd.get() < 0) {
      placed = Create(c_path, path, bytes, kinds);
    } else {
      Existing old;
      old.fd = fd.get();
      if (::fstat(fd.get(), &old.st) != 0) return WriteFailure("stat", path, errno);
      if (S_ISREG(old.st.st_mode)) {
        // Writers of one file take turns from here, for a bounded time.
        // Where the file system has no locks, they go on without.
        const int busy = detail::LockForWriting(fd.get(), /*wait=*/false).errnum();
        bool waited = false;
        if (busy == EAGAIN) {
          if (const int e = detail::LockForWriting(fd.get(), /*wait=*/true).errnum(); e == 0) {
            waited = true;
          } else if (e == EAGAIN || e == EINTR) {
            return LockFailure(path, fd.get(), e);
          }
        }
        placed = ReplaceExisting(c_path, path, old, bytes, kinds);
        if (placed.next == Placed::Next::kAgain && waited && ++waited_rounds < kMaxWaitedRounds)
          counted = false;
      } else {
        // A device or pipe (/dev/null) takes the bytes as they come.
        placed = WriteStream(c_path, path, fd.get(), old.st, bytes);
      }
    }
    result = std::move(placed.result);
    if (placed.next != Placed::Next::kAgain) return result;
    if (counted) ++round;
  }
  return result;
}

}  // namespace

namespace detail {

Error ReplaceFileContents(std::string_view path, std::string_view bytes, TemporaryFiles temporaries) {
  try {
    return Replace(path, bytes, temporaries == TemporaryFiles::kUnnamedFirst ? Kinds::kUnnamedFirst
                                                                             : Kinds::kNamedOnly);
  } catch (const std::bad_alloc&) {
    // Allocations happen before the target is touched, or while the text of
    // a failure that happened anyway is made; a named temporary file went
    // with the unwinding either way.
    return Error::System("replace", path, ENOMEM);
  }
}

}  // namespace detail

Error ReplaceFileContents(std::string_view path, std::string_view bytes) {
  return detail::ReplaceFileContents(path, bytes, detail::TemporaryFiles::kUnnamedFirst);
}

}  // namespace platform::file
