/*
 * Builds the file layer's path errors by handing all three arguments unchanged to Error::System.
 */
#include "internal/platform/file/sys_error.hpp"

namespace platform::file::detail {

Error PathError(std::string_view operation, std::string_view path, int errnum) {
  return Error::System(operation, path, errnum);
}

}  // namespace platform::file::detail
