// Reading a whole file into memory.
//
//   auto [text, err] = file::ReadWholeFile("./etc/kestrova.conf");
//   if (!err.ok()) { /* text holds what was read before the failure */ }
#pragma once

#include <string>
#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file {

struct ReadResult {
  // The bytes read, in order; on error, those read before the failure.
  std::string data;
  // "open <path>: ..." when the file cannot be opened, "read <path>: ..."
  // when a read fails (for a directory: "read <path>: is a directory").
  Error err;
};

// Reads the file at `path` (symbolic links followed) until its end. Does not
// trust the size the file system reports, so files such as those under /proc
// are read whole.
[[nodiscard]] ReadResult ReadWholeFile(std::string_view path);

// What ReadWholeFile came to, with the failure as the step that failed and its
// error number instead of a text: for callers that only ask whether the read
// succeeded, so that no error text is made for them.
struct ReadStatus {
  // As ReadResult::data.
  std::string data;
  // "open" or "read" when that step failed; empty on success.
  std::string_view failed_step;
  // The failed step's error number; 0 on success.
  int errnum = 0;

  [[nodiscard]] bool ok() const { return errnum == 0; }
};

// ReadWholeFile without the error text; ReadWholeFile(path).err is
// "<failed_step> <path>: <the system's description of errnum>".
[[nodiscard]] ReadStatus ReadWholeFileStatus(std::string_view path);

}  // namespace platform::file
