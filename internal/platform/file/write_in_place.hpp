// Writing a regular file in place, for the files the replacement cannot or
// must not replace by a new one (a second hard link, a directory that
// refuses new entries or keeps every entry, attributes that cannot be
// carried over). The space for the new text is reserved first, so that a
// full disk, a quota or a file-size limit fails the write before a byte is
// overwritten; the old text's tail is cut off only after the new text is
// written, and the file is flushed to disk. A crash part-way can still leave
// the start of the new text followed by the rest of the old one.
//
//   if (Error err = file::detail::WriteInPlace(path, fd, bytes); !err.ok()) ...
#pragma once

#include <cstddef>
#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file::detail {

// Whether a file of `size` bytes is larger than the process's file-size
// limit (RLIMIT_FSIZE) allows. Writing past the limit would raise SIGXFSZ,
// whose default action ends the process, so every writer of a regular file
// asks this first and fails with EFBIG instead, the signal's disposition left
// as the caller set it.
[[nodiscard]] bool OverFileSizeLimit(std::size_t size);

// Makes the regular file at `path`, open for writing as `fd`, hold exactly
// `bytes`.
// Errors are write failures (never OpenFailed), e.g. "write <path>: file too large", "reserve
// space for <path>: no space left on device", "truncate <path>: ...",
// "sync <path>: ...". The caller holds the file's lock. A text larger than the
// file-size limit fails before anything is changed.
[[nodiscard]] Error WriteInPlace(std::string_view path, int fd, std::string_view bytes);

}  // namespace platform::file::detail
