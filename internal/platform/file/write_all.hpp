// Writing a whole buffer to an open descriptor: the one loop the programs
// and the file layer use for it.
//
//   if (const int e = file::WriteAll(1, text); e != 0) { /* e is the errno */ }
#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform::file {

// Writes all of `bytes` to `fd` at its position, again after an interrupted
// or partial write. Returns 0, or the error number of the write that failed:
// EIO for a write that takes no byte and reports no error, which could never
// finish. What was written before a failure stays written. An empty `bytes`
// writes nothing and returns 0.
[[nodiscard]] int WriteAll(int fd, std::string_view bytes);

// The same from byte `offset` of the file (pwrite(2)), leaving the
// descriptor's position alone; EINVAL for a negative offset.
[[nodiscard]] int WriteAllAt(int fd, std::string_view bytes, off_t offset);

}  // namespace platform::file
