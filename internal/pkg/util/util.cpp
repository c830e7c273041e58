#include "internal/pkg/util/util.hpp"

#include <sched.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/file/c_path.hpp"
#include "internal/platform/no_destructor.hpp"

namespace util {

std::int64_t processLimitedMax = 0;
platform::queue::BoundedQueue* processLimitedChan = nullptr;

bool IsFile(std::string_view path) {
  kslog::Debug("Checking if path exists as a file: %s", path);
  if (path.empty()) return false;
  // The system call would stop at a NUL byte and test a different path.
  if (path.find('\0') != std::string_view::npos) return false;
  const platform::file::CPath p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

std::int64_t MaxInt(std::int64_t a, std::int64_t b) { return a < b ? b : a; }

std::int64_t ProcessorCount() {
  // The usual machine fits a cpu_set_t, which needs no allocation.
  cpu_set_t fixed;
  CPU_ZERO(&fixed);
  if (sched_getaffinity(0, sizeof fixed, &fixed) == 0) {
    const int count = CPU_COUNT(&fixed);
    return count > 0 ? count : 1;
  }
  if (errno != EINVAL) return 1;
  // The affinity mask may be larger than a cpu_set_t on very big machines;
  // the kernel answers EINVAL until the buffer is large enough.
  for (int cpus = 2 * CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
    std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) return 1;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    if (sched_getaffinity(0, size, set.get()) == 0) {
      const int count = CPU_COUNT_S(size, set.get());
      return count > 0 ? count : 1;
    }
    if (errno != EINVAL) return 1;
  }
  return 1;
}

std::int64_t SlotsForProcessors(std::int64_t processors) {
  // Clamping at 0 first keeps the subtraction from overflowing.
  return MaxInt(1, MaxInt(processors, 0) - processLimitedReserve);
}

void Init() {
  if (processLimitedChan != nullptr) return;
  processLimitedMax = SlotsForProcessors(ProcessorCount());
  static platform::NoDestructor<platform::queue::BoundedQueue> slots(
      static_cast<std::size_t>(processLimitedMax));
  processLimitedChan = slots.get();
}

}  // namespace util
