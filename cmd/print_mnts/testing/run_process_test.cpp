// Tests of the process-running test support itself: a child that cannot be
// started says why on its standard error, so a failing process-level test
// shows the cause rather than a bare exit status.
#include "cmd/print_mnts/testing/run_process.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "internal/platform/testing/temp_dir.hpp"

namespace print_mnts::testing {
namespace {

TEST(RunProcessTest, ChildThatCannotStartReportsWhy) {
  const test_support::TempDir temp;
  const std::string& dir = temp.path();
  test_support::WriteFile(dir + "/not_executable", "#!/bin/sh\n");
  chmod((dir + "/not_executable").c_str(), 0644);
  struct {
    const char* label;
    std::string program;
    std::string cwd;  // empty: unchanged
    int exit_status;
    std::string err;
  } cases[] = {
      {"missing program", dir + "/no_such_program", {}, 127,
       "exec " + dir + "/no_such_program: no such file or directory\n"},
      {"no execute permission", dir + "/not_executable", {}, 127,
       "exec " + dir + "/not_executable: permission denied\n"},
      {"missing working directory", "/bin/true", dir + "/gone", 125,
       "chdir " + dir + "/gone: no such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunOptions options;
    options.cwd = c.cwd;
    RunResult r = RunProcess(c.program, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// The limits and the standard output that the process-level tests of a
// hostile run rely on. (A child that does wait for room is print_mnts
// itself, in those tests.)
TEST(RunProcessTest, StackLimitAndFullNonBlockingStandardOutput) {
  RunOptions stack;
  stack.args = {"-c", "ulimit -s"};
  stack.stack_kib = 64;
  EXPECT_EQ(RunProcess("/bin/sh", stack).out, "64\n");

  // A child that writes at once finds the pipe full: it is not seen waiting,
  // and nothing follows the filling, which is not passed on.
  RunOptions full;
  full.args = {"-c", "printf x 2>/dev/null; echo \"status $?\" >&2"};
  full.stdout_full_nonblocking = true;
  const RunResult r = RunProcess("/bin/sh", full);
  EXPECT_FALSE(r.waited_for_stdout);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "status 1\n") << "the write failed";
}

}  // namespace
}  // namespace print_mnts::testing
