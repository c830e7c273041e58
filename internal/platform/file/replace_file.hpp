// Replacing a file's contents without losing the old ones on failure.
//
// The path is resolved once, symbolic links followed as the system follows
// them for this caller (the protected-links rule included: in a sticky
// directory that everyone may write, such as /tmp, only a link of the caller
// or of the directory's owner is followed), to the directory that holds the
// file and the file's name there; every later step works on that directory
// through its descriptor, never on the path's text again. The bytes go to a
// new unnamed temporary file in that directory (O_TMPFILE; a named one where
// the file system has none), which is flushed to disk, given what the target
// has that a new file would lack (below), given a name and at once renamed
// over the target. A failure or a crash before the rename leaves the old
// file byte for byte as it was and no temporary file; only a crash between
// the naming and the rename (two system calls), or anywhere on a file system
// without unnamed files, can leave a file named ".<name>.tmp-" and 16
// lower-case hexadecimal digits beside the target. The next successful write
// of the same file removes such files: regular, not empty, owned by the user
// it runs as and locked by no running writer; any other file stays.
// A new file is made the same way and then linked in under its name, so it
// appears whole or not at all. Symbolic links stay links; their target is
// replaced. A FIFO or regular file at the end of the path goes through the
// rule a plain open(O_CREAT) follows under fs.protected_fifos and
// fs.protected_regular: in a sticky directory that everyone (at level 2:
// its group) may write, another user's file, not the directory owner's, is
// refused with "permission denied" before a byte is written. Inside a user
// namespace an owner that the namespace does not map matches no one, for
// links as for these files. The target is opened with O_NOCTTY (a link to a
// terminal never makes it the controlling one) and O_NONBLOCK (a FIFO never
// holds the open, and its writes have WriteAll's bound).
//
// What a replaced file keeps: its permission bits (set-id and sticky bits
// included); its owner and group when running as root; its access ACL
// (system.posix_acl_access, and none where it had none); its user.*
// extended attributes; and its security.* ones (security labels, file
// capabilities) where this caller may set them. A file with any other
// extended attribute (trusted.*, other system.* ones; XFS's own copy of
// the access ACL, trusted.SGI_ACL_FILE, goes with the ACL and does not
// count), or one that cannot be set on the new file, is written in place
// instead, so that it keeps them all. Not kept: the inode number, the times, file flags such as
// chattr's, and attributes that this caller cannot even list (trusted.* ones
// for a caller without CAP_SYS_ADMIN).
//
// The owner, attributes and mode given to the new file are those of the file
// that was opened, and the new file takes the place of that file only: the
// name the path resolves to after the open must be that same file (device
// and inode). If it is not (a link swapped, the file moved, another
// writer's replacement), nothing is written and the replacement starts again
// from the open, up to 64 times before it fails.
//
// Writers of one file take turns: each holds an open-file-description write
// lock on the file from the open until its text is in place, the new file
// locked from its creation, whether it replaces or writes in place. One that
// waited for another and finds the file replaced by it goes round again
// without counting it against the 64 (up to 4,096 such rounds). On a file
// system without locks, writers go on without. The wait for a lock is
// bounded: any lock conflicts with a writer's, a mere reader's read lock too
// (there is nothing writers could lock that a reader of the file could not),
// so after 10 seconds the write fails with nothing changed, naming the
// holding process where the lock tells it; a signal that the caller catches
// ends the wait sooner ("interrupted system call"). Readers through
// ReadWholeFile hold a read lock only while they read, so that no in-place
// write cuts their text.
//
// Written in place instead: a device or pipe (/dev/null); a regular file with
// more than one hard link, so that every name of it shows the new text; a
// regular file with attributes that cannot be carried over (above); a
// regular file in an append-only or immutable directory, where a temporary
// could be neither renamed nor removed (a new file there is an unnamed one
// linked in, or, on a file system without those, made under its own name and
// written in place, which a failed write can leave empty or cut); and a regular file whose directory does not let a new
// file be made or renamed there but which itself opens for writing. For a
// regular file the space for the new text is reserved first, so that a full
// disk, a quota or a file-size limit fails the write before a byte is
// overwritten (the file-size limit, RLIMIT_FSIZE, is checked before any
// write on every path, so that "file too large" is returned where SIGXFSZ
// would end the process, and the signal's disposition is left alone); the old text's tail is cut off only after the new text is
// written. A crash in the middle of an in-place write can still leave the
// start of the new text followed by the rest of the old one, or the whole
// new text followed by the old text's tail when the new one is shorter; on a
// file system that cannot reserve space without extending the file, also
// zero bytes after the old text. On a copy-on-write file system (btrfs, for
// example) even overwriting needs new space, so a full disk can there still
// stop an in-place write part-way.
//
//   const Error err = file::ReplaceFileContents(path, text);
//   if (file::OpenFailed(err)) { /* "open <path>: ...": nothing was changed */ }
#pragma once

#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file {

// Makes the file at `path` hold exactly `bytes`.
// A missing file is created with permission bits 0644 less the process's
// file-creation mask; if writing it fails, no file is left. Every path that a
// plain open accepts works, up to the longest path and name the system
// allows. When another process creates the file at the same moment, the
// replacement goes round again and replaces the file it made. An existing
// regular file keeps its permission bits (set-id and sticky bits included)
// and, when the process runs as root, its owner and group; as another user
// the replaced file belongs to that user. Partial writes are continued until
// all bytes are written or an error occurs. Failure to close the target is
// not reported. Two writers of the same file at the same time take turns, so
// the file ends with one whole text; should the file keep changing under one
// of them for several rounds without its lock (a link swapped), that one
// fails with the "no longer leads to the opened file" error.
// Returns success or the failure, worded when its message is asked. Where
// the file could not be opened or created (OpenFailed), nothing was changed
// and the message is what a plain open(path, O_RDWR | O_CREAT | O_TRUNC,
// 0644) would report: "open <path>: <reason in lower case>", e.g. "open
// ./etc/kestrova.conf: permission denied". Any other failure came while
// writing; its message names the failed step and the path, e.g. "write
// <path>: file too large", "replace <path>: the path no longer leads to the
// opened file; nothing was written", "lock <path>: held by process 4242 for
// 10 s; nothing was written" (or "held by another process" where the lock
// names none), or "lock <path>: interrupted system call".
[[nodiscard]] Error ReplaceFileContents(std::string_view path, std::string_view bytes);

// Whether `err`, from ReplaceFileContents, is a failure to open or create the
// file (its step is "open"), which changed nothing.
[[nodiscard]] inline bool OpenFailed(const Error& err) { return err.step() == "open"; }

namespace detail {

// Which temporary files a replacement uses: unnamed ones where the file
// system has them (what ReplaceFileContents does), or only named ones, as on
// a file system without unnamed files (for tests of that way).
enum class TemporaryFiles { kUnnamedFirst, kNamedOnly };

// ReplaceFileContents with the choice of temporary files.
[[nodiscard]] Error ReplaceFileContents(std::string_view path, std::string_view bytes,
                                        TemporaryFiles temporaries);

}  // namespace detail

}  // namespace platform::file
