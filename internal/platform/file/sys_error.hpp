// Error texts for failed system calls on a path, in the one form the file
// layer uses: "<operation> <path>: <the system's description in lower case>",
// for example "open ./etc/kestrova.conf: permission denied".
#pragma once

#include <string>
#include <string_view>

#include "internal/platform/error.hpp"

namespace platform::file::detail {

// An Error reading "<operation> <path>: <platform::SystemErrorText(errnum)>",
// worded when its message is asked; `operation` must be a literal.
[[nodiscard]] Error PathError(std::string_view operation, std::string_view path, int errnum);

}  // namespace platform::file::detail
