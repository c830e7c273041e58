// util: small services shared by the suite's packages: the test whether a
// path names an existing non-directory, and the process-slot limiter that
// bounds how many processes the suite runs at once.
//
//   util::Init();                       // once, after kslog::Init()
//   if (util::IsFile(path)) { ... }
//   util::processLimitedChan->Put(1);   // take a slot (blocks when none is free)
//   (void)util::processLimitedChan->Take();  // give it back
#pragma once

#include <cstdint>
#include <string_view>

#include "internal/platform/queue/bounded_queue.hpp"

namespace util {

// True when `path` names something that exists and is not a directory
// (regular files, devices, named pipes and sockets qualify), its status taken
// following symbolic links. Logs "Checking if path exists as a file: %s" at
// DEBUG on every call, before any test. Every failure of the status query (no
// such file, broken link, no search permission, name too long, a path holding
// a NUL byte) is the answer false. The empty path is false.
[[nodiscard]] bool IsFile(std::string_view path);

// The larger of `a` and `b`.
[[nodiscard]] std::int64_t MaxInt(std::int64_t a, std::int64_t b);

// Processors held in reserve when sizing the limiter; never changes.
inline constexpr std::int64_t processLimitedReserve = 4;

// The number of process slots: 0 before Init(), at least 1 after it.
extern std::int64_t processLimitedMax;

// The slot queue, empty after Init() and holding at most processLimitedMax
// entries; null before Init(). It lives until the process ends (it is never
// destroyed, so threads still blocked in it at exit stay valid).
extern platform::queue::BoundedQueue* processLimitedChan;

// The number of processors in the calling thread's processor-affinity set, as
// the operating system reports it now; 1 if the set cannot be read or is empty.
[[nodiscard]] std::int64_t ProcessorCount();

// The slot count for `processors` processors: MaxInt(1, processors -
// processLimitedReserve), so 1 to 5 give 1, 6 gives 2 and 64 gives 60.
[[nodiscard]] std::int64_t SlotsForProcessors(std::int64_t processors);

// Package start-up: sets processLimitedMax from ProcessorCount() and makes an
// empty processLimitedChan of that capacity. Later calls change nothing: the
// limiter is never resized.
void Init();

}  // namespace util
