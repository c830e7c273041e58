#include "internal/platform/testing/in_poll.hpp"

#include <sys/syscall.h>

#include <fstream>

namespace test_support {

bool InPoll(const std::string& syscall_file) {
  std::ifstream f(syscall_file);
  long nr = -1;
  if (!(f >> nr)) return false;
#ifdef SYS_poll
  if (nr == SYS_poll) return true;
#endif
  return nr == SYS_ppoll;
}

}  // namespace test_support
