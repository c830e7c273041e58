/*
 * Joins operation, path and error text in one string, moved into the Error.
 */
#include "internal/platform/file/sys_error.hpp"

namespace platform::file::detail {
Error PathError(std::string_view operation, std::string_view path, int errnum) {
  std::string message(operation);
  message += ' ';
  message += path;
  message += ": ";
  // Uses the passed errnum, since the allocations above may change errno.
  message += platform::SystemErrorText(errnum);
  return Error(std::move(message));
}

}  // namespace platform::file::detail
