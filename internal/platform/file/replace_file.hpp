// Replacing a file's contents without losing the old ones on failure.
//
// The bytes go to a new temporary file in the target's directory, which is
// flushed to disk, given the target's permission bits (and, when running as
// root, its owner and group) and then renamed over the target, so that a
// failed write leaves the old file byte for byte as it was. Symbolic links are
// followed: the link stays and its target is replaced. Targets that cannot be
// replaced that way are written in place: a device or pipe (/dev/null), and a
// regular file whose directory does not let a new file be made or renamed
// there but which itself opens for writing; a failure part-way through an
// in-place write of a regular file can leave it cut short.
//
//   auto [status, err] = file::ReplaceFileContents(path, text);
//   if (status == file::ReplaceStatus::kOpenFailed) { /* err: "open <path>: ..." */ }
#pragma once

#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file {

enum class ReplaceStatus {
  kOk,
  // The file could not be opened or created; nothing was changed.
  kOpenFailed,
  // The file opened, but writing the bytes failed.
  kWriteFailed,
};

struct ReplaceResult {
  ReplaceStatus status = ReplaceStatus::kOk;
  // Empty when status is kOk. For kOpenFailed the text is what a plain
  // open(path, O_RDWR | O_CREAT | O_TRUNC, 0644) would report:
  // "open <path>: <reason in lower case>", e.g. "open ./etc/kestrova.conf:
  // permission denied". For kWriteFailed it names the failed step and the path,
  // e.g. "write <path>: file too large".
  Error err;
};

// Makes the file at `path` hold exactly `bytes`.
// A missing file is created with permission bits 0644 less the process's
// file-creation mask; if writing it then fails, it is removed again. An
// existing regular file keeps its permission bits (set-id and sticky bits
// included) and, when the process runs as root, its owner and group; as
// another user the replaced file belongs to that user. Partial writes are
// continued until all bytes are written or an error occurs. Failure to close
// the target is not reported. Not safe against another writer of the same
// file at the same time.
[[nodiscard]] ReplaceResult ReplaceFileContents(std::string_view path, std::string_view bytes);

}  // namespace platform::file
