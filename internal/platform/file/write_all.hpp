// Writing a whole buffer to an open descriptor: the one loop the programs,
// the log and the file layer use for it.
//
//   if (const Error e = file::WriteAll(1, text); !e.ok()) { /* e.errnum() */ }
#pragma once

#include <sys/types.h>

#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file {

// How long writes wait, without a byte taken, for a full non-blocking
// descriptor to become writable again before they give up with EAGAIN: ten
// seconds, so that a reader that is slow for a moment loses nothing and one
// that has stopped reading cannot hold the program forever. The time counts
// across writes: once a wait has run out on a descriptor, later writes to it
// give up at once until it takes a byte again.
inline constexpr int kWritableWaitMilliseconds = 10'000;

// Writes all of `bytes` to `fd` at its position, again after an interrupted
// or partial write. A descriptor in non-blocking mode that is full (EAGAIN)
// is waited for with poll(2) until it takes bytes again, for at most
// kWritableWaitMilliseconds from the first write that found it full since it
// last took a byte (this write or an earlier one to the same pipe, socket or
// file). Returns success, or the
// error number of the write that failed (Error::Errno, no text made): EAGAIN when that wait runs out; EIO
// for a write that takes no byte and reports no error, which could never
// finish. What was written before a failure stays written. An empty `bytes`
// writes nothing and succeeds.
[[nodiscard]] Error WriteAll(int fd, std::string_view bytes);

// The same from byte `offset` of the file (pwrite(2)), leaving the
// descriptor's position alone; EINVAL for a negative offset.
[[nodiscard]] Error WriteAllAt(int fd, std::string_view bytes, off_t offset);

}  // namespace platform::file
