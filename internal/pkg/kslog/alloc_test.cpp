// A log call below the current level must not allocate. This executable
// replaces the global allocation functions with counting ones.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "internal/pkg/kslog/kslog.hpp"

namespace {
// Counts calls to the replaced operators across the whole process; direct malloc calls are not
// seen. Relaxed order is enough because only the number matters.
std::atomic<long> allocations{0};

void* Allocate(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would pass for exhaustion, so an empty request asks for one
  // byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
// Does not go through Allocate, whose throw would end the program inside a noexcept function;
// failure is reported as null.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
// All forms of delete must use free, since the memory above comes from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kslog {
namespace {

class KslogAllocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: Init binds both descriptors to the standard streams and would undo the
    // redirection below. It also fills the level table before any counting starts.
    Init();
    null_ = open("/dev/null", O_WRONLY);
    ASSERT_GE(null_, 0);
    logOut = null_;
    logErr = null_;
  }
  void TearDown() override {
    // The level and descriptors are process-wide, so they are restored for the next test, and
    // before the close, so that they never name a closed descriptor.
    logLevel = INFO;
    logOut = STDOUT_FILENO;
    logErr = STDERR_FILENO;
    close(null_);
  }
  int null_ = -1;
};

TEST_F(KslogAllocTest, DroppedCallsAllocateNothing) {
  const std::string path = "/var/lib/kestrova/container-cache/oci/some/long/path";
  const std::string other = "a second argument that is too long for any small-string buffer";
  const platform::Error err("an error whose message is long enough to live on the heap");
  // Taken after the strings and the error are built, so their own allocations stay out of the
  // difference.
  const long before = allocations.load();
  for (int i = 0; i < 1000; ++i) {
    Debug("Checking if path exists as a file: %s %s", path, other);
    Debug("no arguments");
    // INFO - 1 is 19, the highest level still dropped at the current level of 20.
    LogCaller(INFO - 1, 0, &err, "%s %d %v %+v", path, i, true, err);
  }
  EXPECT_EQ(allocations.load() - before, 0);
}

TEST_F(KslogAllocTest, CounterSeesTheAllocationsOfAWrittenCall) {
  // Shows that the counter works: the same call at a level that passes does
  // allocate (the formatted text).
  const std::string path = "/var/lib/kestrova/container-cache/oci/some/long/path";
  const long before = allocations.load();
  logLevel = DEBUG;
  Debug("Checking if path exists as a file: %s %s", path, path);
  EXPECT_GT(allocations.load() - before, 0);
}

}  // namespace
}  // namespace kslog
