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
// (ReadStatus::being_written), never handing back a cut text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file {

struct ReadResult {
  // The bytes read, in order. On error none, except that a source other than
  // a regular file that has nothing more ready ("resource temporarily
  // unavailable") yields the bytes it gave before.
  std::string data;
  // "open <path>: ..." when the file cannot be opened, "read <path>: ..."
  // when a read fails ("read <path>: the file is being written by another
  // process" while a writer holds it; for a directory: "read <path>: is a
  // directory"; for a
  // file larger than the bound: "read <path>: file too large: 3221225472
  // bytes, more than the limit of 134217728 bytes", or "... file too large:
  // more than the limit of 134217728 bytes" when the file gives no size).
  Error err;
};

// Reads the file at `path` (symbolic links followed) until its end, or until
// a source other than a regular file has no more bytes ready. Does not trust
// the size the file system reports, so files such as those under /proc are
// read whole; a file that reports or yields more than `max_bytes` bytes is
// refused, and no more than `max_bytes` bytes are ever held. Bytes that do not
// fit in memory are the read error "cannot allocate memory".
[[nodiscard]] ReadResult ReadWholeFile(std::string_view path, std::size_t max_bytes);

// What ReadWholeFile came to, with the failure as the step that failed and its
// error number instead of a text: for callers that only ask whether the read
// succeeded, so that no error text is made for them.
struct ReadStatus {
  // As ReadResult::data.
  std::string data;
  // "open" or "read" when that step failed, "lock" when a writer held the
  // file (errnum EAGAIN; see being_written); empty on success.
  std::string_view failed_step;
  // The failed step's error number; 0 on success. EFBIG: the file is larger
  // than the bound; ENOMEM: the bytes did not fit in memory. Only EAGAIN, from
  // a source other than a regular file, leaves bytes in data.
  int errnum = 0;
  // With EFBIG: the size that the file system reports for the file, or 0 when
  // it reports none (a device or pipe that yielded more than the bound).
  std::uint64_t reported_size = 0;
  // The bound the read was made with.
  std::size_t max_bytes = 0;

  [[nodiscard]] bool ok() const { return errnum == 0; }
  // Whether a writer held the regular file for longer than the read waits:
  // nothing was read, and the file may be half-written.
  [[nodiscard]] bool being_written() const { return failed_step == "lock"; }
};

// ReadWholeFile without the error text; ReadWholeFile(path, max_bytes).err
// is ReadError(ReadWholeFileStatus(path, max_bytes), path). Never throws, also
// when memory runs out.
[[nodiscard]] ReadStatus ReadWholeFileStatus(std::string_view path, std::size_t max_bytes);

// The error text of a failed read of `path`: "<failed_step> <path>: <the
// system's description of errnum>", or the "file too large" text above.
// Success when `status` is ok.
[[nodiscard]] Error ReadError(const ReadStatus& status, std::string_view path);

}  // namespace platform::file
