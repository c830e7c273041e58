// Test support: runs a program as a child process and captures what it
// writes, for the process-level tests of print_mnts.
#pragma once

#include <string>
#include <vector>

namespace print_mnts::testing {

enum class StdoutMode {
  kCapture,       // a pipe read to the end
  kClosed,        // descriptor 1 closed
  kDevFull,       // /dev/full: every write fails with ENOSPC
  kBrokenPipe,    // a pipe whose read end is closed before the child starts
};

struct RunOptions {
  std::vector<std::string> args;   // after argv[0]
  std::string cwd;                 // working directory; empty: unchanged
  StdoutMode stdout_mode = StdoutMode::kCapture;
  bool ignore_sigpipe = false;     // start the child with SIGPIPE ignored
  int run_as_uid = -1;             // >= 0: drop to this uid/gid before exec (needs root)
  bool stdin_idle_pipe = false;    // stdin a pipe whose writer stays open and sends nothing
  long address_space_kib = 0;      // > 0: the child's RLIMIT_AS in KiB (as ulimit -v)
  long stack_kib = 0;              // > 0: the child's RLIMIT_STACK in KiB (as ulimit -s)
  // With kCapture: standard output is a non-blocking pipe that is full when
  // the child starts, and it is read only once the child waits for it (is
  // in poll(2)) or has ended; `out` then holds what came after the filling.
  bool stdout_full_nonblocking = false;
  int timeout_seconds = 0;         // > 0: SIGKILL the child when it runs longer
  // The child in a network namespace of its own, made for it (only a loopback
  // interface, down, and no route); exit 121 when the system does not allow it.
  bool own_network_namespace = false;
};

struct RunResult {
  std::string out;
  std::string err;
  bool exited = false;   // ended by exit()
  int exit_status = -1;  // when exited
  int signal = 0;        // when ended by a signal
  bool timed_out = false; // killed after options.timeout_seconds
  // With stdout_full_nonblocking: the child was seen waiting in poll(2) for
  // the full pipe before it was read.
  bool waited_for_stdout = false;
};

// Runs `program` with `options` and waits for it. Aborts the test binary on
// failures of the test harness itself (fork, pipe), never on the child's.
// When the child cannot be set up or `program` cannot be executed, the child
// writes "<call> <argument>: <error>" to the captured standard error (e.g.
// "exec /no/such: No such file or directory") and exits with 121 (network namespace), 124 (user), 125
// (working directory), 126 (/dev/full) or 127 (exec).
RunResult RunProcess(const std::string& program, const RunOptions& options);

}  // namespace print_mnts::testing
