// Process-level tests of print_mnts in a hostile run: a configuration file
// whose read fails part-way, a stack of 64 KiB, and a standard output that is
// a full non-blocking pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "cmd/print_mnts/testing/run_process.hpp"
#include "cmd/print_mnts/testing/testdata.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace print_mnts::testing {
namespace {

const std::string kMountList = testdata::kMountList;
const std::string kReadWarning = "WARN   : Error reading Kestrova configuration file\n";

// The address and netmask of a quiet run: the start-up has nothing to log.
const std::string kQuietConfig = "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n";

class AdverseRunTest : public test_support::TempDirTest {
 protected:
  void SetUp() override { std::filesystem::create_directory(Path("etc")); }

  std::string ConfigPath() const { return Path("etc/kestrova.conf"); }
  RunResult Run(RunOptions options = {}, const std::string& program = PRINT_MNTS_BIN) {
    options.cwd = dir_.path();
    return RunProcess(program, options);
  }
};

// More than 64 KiB: the address and netmask in the first bytes, the port
// past the first 64 KiB.
[[maybe_unused]] std::string LongConfig() {
  std::string text = kQuietConfig;
  while (text.size() < (std::size_t{80} << 10)) text += "# a comment line that pads the file past its first 64 KiB\n";
  text += "kestrova:\n  port: 1234\n";
  return text;
}

TEST_F(AdverseRunTest, ReadErrorPartWayLeavesTheDefaultsNotACutText) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime must be the first library loaded, before libfiu's preload";
#elif !defined(FIU_RUN)
  GTEST_SKIP() << "needs fiu-run (package fiu-utils) and libfiu (package libfiu-dev)";
#else
  // What the defaults give on this host (the local-address probe's lines, or
  // its failure), from a file that holds nothing.
  test_support::WriteFile(ConfigPath(), "");
  const RunResult defaults = Run();
  ASSERT_EQ(defaults.exit_status, 0) << defaults.err;

  test_support::WriteFile(ConfigPath(), LongConfig());
  const RunResult whole = Run();
  EXPECT_EQ(whole.out, kMountList) << "the file without a fault is read whole";
  EXPECT_EQ(whole.err, "");

  // libfiu's POSIX preload from fiu-run, and the library that makes its read
  // failure point fail past 64 KiB of the file; no control pipe is made.
  RunOptions o;
  o.args = {"READ_ERROR_FILE=" + ConfigPath(), "READ_ERROR_AFTER=65536", FIU_RUN, "-x", "-f", "",
            "/bin/sh", "-c", "LD_PRELOAD=\"$0 $LD_PRELOAD\" exec \"$@\"", READ_ERROR_AFTER_LIB, PRINT_MNTS_BIN};
  const RunResult faulty = Run(o, "/usr/bin/env");
  EXPECT_EQ(faulty.out, kReadWarning + defaults.out);
  EXPECT_EQ(faulty.err, defaults.err);
  EXPECT_TRUE(faulty.exited);
  EXPECT_EQ(faulty.exit_status, 0);
#endif
}

TEST_F(AdverseRunTest, PrintsTheListWithA64KiBStack) {
  test_support::WriteFile(ConfigPath(), kQuietConfig);
  RunOptions o;
  o.stack_kib = 64;
  const RunResult r = Run(o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.out, kMountList);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

TEST_F(AdverseRunTest, AFullNonBlockingStandardOutputIsWaitedFor) {
  struct {
    const char* label;
    bool config_is_directory;  // else the quiet configuration
  } cases[] = {
      // The first write to standard output is a log line, then the list.
      {"log lines first", true},
      // The first write to standard output is the list.
      {"the list alone", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(ConfigPath());
    if (c.config_is_directory) {
      ASSERT_TRUE(std::filesystem::create_directory(ConfigPath()));
    } else {
      test_support::WriteFile(ConfigPath(), kQuietConfig);
    }
    // What the run writes when nothing gets in its way.
    const RunResult plain = Run();
    if (c.config_is_directory) {
      ASSERT_EQ(plain.out.rfind(kReadWarning, 0), 0u) << plain.out;
    }
    RunOptions o;
    o.stdout_full_nonblocking = true;
    const RunResult r = Run(o);
    EXPECT_TRUE(r.waited_for_stdout) << "print_mnts ended without waiting for the full pipe";
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.err, plain.err);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
  }
}

}  // namespace
}  // namespace print_mnts::testing
