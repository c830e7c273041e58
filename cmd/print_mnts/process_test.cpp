// Process-level tests of the built print_mnts binary.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "cmd/print_mnts/testing/run_process.hpp"
#include "cmd/print_mnts/testing/testdata.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace print_mnts::testing {
namespace {

// Each test starts the built binary through RunProcess and compares the captured streams and the
// way the child ended with exact values. The fixture supplies a configuration that keeps start-up
// silent, so the tests vary only the arguments and the state of standard output, passed in
// RunOptions.
const std::string kMountList = testdata::kMountList;

// A working directory whose configuration gives address and netmask, so the
// start-up has nothing to report and standard output holds only the list.
class QuietRunTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Path("etc"));
    test_support::WriteFile(Path("etc/kestrova.conf"), "ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n");
  }

  RunResult Run(RunOptions options = {}) {
    // The program looks for ./etc/kestrova.conf, so the child must start in the fixture's
    // directory; a cwd set by the caller is overwritten.
    options.cwd = dir_.path();
    return RunProcess(PRINT_MNTS_BIN, options);
  }
};

TEST_F(QuietRunTest, PrintsExactlyTheMountListAndExitsZero) {
  // The second run shares the directory, so anything the first left there that changed the output
  // would show.
  for (int run = 0; run < 2; ++run) {
    RunResult r = Run();
    EXPECT_EQ(r.out, kMountList);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
  }
}

TEST_F(QuietRunTest, ArgumentsAreIgnored) {
  struct {
    std::vector<std::string> args;
  } cases[] = {{{"--help"}}, {{"-v", "extra", ""}}, {{"--config=/nonexistent"}}};
  for (const auto& c : cases) {
    // front() requires at least one argument in each case.
    SCOPED_TRACE(c.args.front());
    RunOptions o;
    o.args = c.args;
    RunResult r = Run(o);
    EXPECT_EQ(r.out, kMountList);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

TEST_F(QuietRunTest, FailedWritesToStandardOutputAreNotReported) {
  struct {
    const char* label;
    StdoutMode mode;
    bool ignore_sigpipe;
  } cases[] = {
      {"closed descriptor", StdoutMode::kClosed, false},
      {"/dev/full", StdoutMode::kDevFull, false},
      {"broken pipe with SIGPIPE ignored", StdoutMode::kBrokenPipe, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions o;
    o.stdout_mode = c.mode;
    // With SIGPIPE ignored, the write to the readerless pipe fails with EPIPE instead of killing
    // the child.
    o.ignore_sigpipe = c.ignore_sigpipe;
    RunResult r = Run(o);
    // r.out is not compared: in these modes RunProcess has no pipe to read, so it stays empty.
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(QuietRunTest, BrokenPipeKeepsTheDefaultSignalAction) {
  RunOptions o;
  o.stdout_mode = StdoutMode::kBrokenPipe;
  // ignore_sigpipe stays false, so RunProcess sets SIG_DFL before exec and the first write to the
  // pipe ends the child.
  RunResult r = Run(o);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.signal, SIGPIPE);
}

}  // namespace
}  // namespace print_mnts::testing
