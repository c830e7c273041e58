// Reading a whole file into memory, with a bound on its size and without
// waiting for bytes that are not there yet.
//
//   auto [text, err] = file::ReadWholeFile("./etc/kestrova.conf", 128 << 20);
//   if (!err.ok()) { /* text is empty, or what a pipe had ready */ }
//
// A regular file is read to its end, or not at all: a read that fails
// part-way (an I/O error after the first 64 KiB) yields no bytes, never a
// shorter text. Anything else that opens for reading (a named pipe, a
// terminal, a device, a pipe reached through /proc/self/fd) is read only as
// far as it has bytes ready: a pipe without a writer and /dev/null give an
// empty text, and a source that is still open but has nothing more ready ends
// the read with "resource temporarily unavailable" and the bytes it gave. The
// open itself never waits either (a named pipe without a writer opens at
// once), and a terminal opened this way never becomes the controlling one.
// A regular file is read under a shared lock, so that a writer that takes
// turns through the file's lock (the file replacement) cannot rewrite it in
// place half-way through the read; while such a writer holds the file, the
// read tries again for 63 ms at most and then fails as "being written"
// (ReadResult::being_written), never handing back a cut text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file {

struct ReadResult {
  // The bytes read, in order. On error none, except that a source other than
  // a regular file that has nothing more ready ("resource temporarily
  // unavailable") yields the bytes it gave before.
  std::string data;
  // The failure, worded only when its message is asked. step() is "open" when
  // the file cannot be opened, "read" when a read fails, "lock" when a writer
  // holds the file (errnum() EAGAIN; see being_written). errnum() EFBIG: the
  // file is larger than the bound; ENOMEM: the bytes did not fit in memory;
  // only EAGAIN, from a source other than a regular file, leaves bytes in
  // data. The message: "open <path>: ...", "read <path>: ..." ("read <path>:
  // the file is being written by another process" while a writer holds it;
  // for a directory: "read <path>: is a directory"; for a file larger than
  // the bound: "read <path>: file too large: 3221225472 bytes, more than the
  // limit of 134217728 bytes", or "... file too large: more than the limit of
  // 134217728 bytes" when the file gives no size).
  Error err;

  // Whether a writer held the regular file for longer than the read waits:
  // nothing was read, and the file may be half-written.
  [[nodiscard]] bool being_written() const { return err.step() == "lock"; }
};

// Reads the file at `path` (symbolic links followed) until its end, or until
// a source other than a regular file has no more bytes ready. Does not trust
// the size the file system reports, so files such as those under /proc are
// read whole; a file that reports or yields more than `max_bytes` bytes is
// refused, and no more than `max_bytes` bytes are ever held. Bytes that do not
// fit in memory are the read error "cannot allocate memory". Makes no error
// text unless the message is asked, and never throws, also when memory runs
// out.
[[nodiscard]] ReadResult ReadWholeFile(std::string_view path, std::size_t max_bytes);

// Reads the regular file open as `fd` from its first byte to its end, as
// ReadWholeFile reads a regular file, for a caller that holds the file's
// writer lock on `fd` itself (a reader's lock on the same file would be
// refused by it). `path` names the file in the error.
[[nodiscard]] ReadResult ReadHeldFile(int fd, std::string_view path, std::size_t max_bytes);

// Whether the file open as `fd` holds exactly the bytes of `text`, read from
// its first byte in pieces, so that no second copy of a large text is made.
// False as well when a read fails.
[[nodiscard]] bool HoldsText(int fd, std::string_view text);

}  // namespace platform::file
