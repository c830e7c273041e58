// Running out of memory anywhere in the start-up load must end in the
// load-failure line and an empty cache, never in an exception or a partly
// filled cache. This executable replaces the global allocation functions with
// ones that can be told to fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "internal/pkg/buildconfig/defaults.hpp"
#include "internal/pkg/kestrovaconf/load.hpp"
#include "internal/pkg/kestrovaconf/testing/load_fixture.hpp"
#include "internal/pkg/kslog/kslog.hpp"
#include "internal/platform/net/probe.hpp"
#include "internal/pkg/kslog/testing/log_capture.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace {

// Allocations counted while armed; the one numbered `fail_at` fails, and with
// `fail_after` every later one too.
bool armed = false;
bool fail_after = false;
long counted = 0;
long fail_at = -1;

void* Allocate(std::size_t n) {
  if (armed) {
    const long index = counted++;
    if (index == fail_at || (fail_after && index > fail_at)) throw std::bad_alloc();
  }
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kestrovaconf {
namespace {

// What one start-up load wrote to the two log streams.
struct Logged {
  std::string out, err;
};

class LoadAllocTest : public fixtures::LoadFixture {
 protected:
  void SetUp() override {
    LoadFixture::SetUp();
    // No netmask: the probe and its log line are part of the load.
    Write("ipaddr: 10.0.0.5\ncomment: a comment long enough to live on the heap\n"
          "kestrova:\n  datastore: /srv/ks\nnfs:\n  export paths:\n  - path: /home\n");
  }

  // Runs the start-up load with the allocation numbered `index` failing (and,
  // with `all_after`, every later one); sets `reached` when it got that far.
  Logged LoadFailingAt(long index, bool all_after, bool& reached) {
    detail::ResetCache();
    test_support::LogCapture log;
    counted = 0;
    fail_at = index;
    fail_after = all_after;
    armed = true;
    bool threw = false;
    try {
      Init();
    } catch (...) {
      threw = true;
    }
    armed = false;
    reached = counted > index;
    EXPECT_FALSE(threw) << "an exception left the start-up load";
    return Logged{log.Out(), log.Err()};
  }
};

TEST_F(LoadAllocTest, EveryFailedAllocationEndsInTheLoadFailureLine) {
  bool reached = false;
  const Logged clean = LoadFailingAt(-1, false, reached);
  ASSERT_EQ(clean.err, "");
  ASSERT_EQ(DataStore(), "/srv/ks");
  const std::string line = "ERROR  : Could not read Kestrova configuration file: ";
  // Running out while the file's bytes are held is the read's own error.
  const std::string read_failure = line + "read " + ConfigFile() + ": cannot allocate memory\n";
  const std::string failure = line + "load " + ConfigFile() + ": cannot allocate memory\n";
  const std::string bare_failure =
      "ERROR  : Could not read Kestrova configuration file: cannot allocate memory\n";
  for (const bool all_after : {false, true}) {
    long failures = 0;
    // Bounded: the load makes a fixed number of allocations, and the sweep
    // ends at the first index it no longer reaches.
    for (long index = 0;; ++index) {
      SCOPED_TRACE(::testing::Message() << (all_after ? "every allocation from " : "allocation ") << index);
      const Logged logged = LoadFailingAt(index, all_after, reached);
      if (!reached) break;
      if (logged.err.empty()) {
        // The failure was absorbed: then the load must be the clean one.
        EXPECT_EQ(logged.out, clean.out);
        EXPECT_EQ(DataStore(), "/srv/ks");
        continue;
      }
      ++failures;
      EXPECT_TRUE(logged.err == failure || logged.err == read_failure ||
                  (all_after && logged.err == bare_failure))
          << logged.err;
      EXPECT_EQ(DataStore(), "/var/lib/kestrova") << "a failed load leaves the cache empty";
      ASSERT_LT(index, 100000) << "the load should not allocate this often";
    }
    EXPECT_GT(failures, 10);
  }
}

}  // namespace
}  // namespace kestrovaconf
