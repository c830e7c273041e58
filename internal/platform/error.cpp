#include "internal/platform/error.hpp"

#include <cctype>
#include <cstring>

namespace platform {
namespace {

// strerror_r comes in two variants: GNU's may return a static text instead of
// filling the buffer, POSIX's returns a status. These take either result.
[[maybe_unused]] const char *StrerrorText(int rc, const char *buf) { return rc == 0 ? buf : "unknown error"; }
[[maybe_unused]] const char *StrerrorText(const char *text, const char *) { return text; }

}  // namespace

std::string SystemErrorText(int errnum) {
  char buf[256];
  std::string text = StrerrorText(strerror_r(errnum, buf, sizeof buf), buf);
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace platform
