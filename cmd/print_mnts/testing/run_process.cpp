#include "cmd/print_mnts/testing/run_process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "internal/platform/error.hpp"
#include "internal/platform/testing/in_poll.hpp"

namespace print_mnts::testing {
namespace {

[[noreturn]] void Die(const char* what) {
  const std::string reason = platform::SystemErrorText(errno);
  (void)std::fprintf(stderr, "%s: %s\n", what, reason.c_str());
  std::abort();
}

// Milliseconds left until `deadline` (CLOCK_MONOTONIC), at least 0.
int MillisecondsUntil(const timespec& deadline) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long left = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
  return left < 0 ? 0 : int(left);
}

// Reads both pipes to their end without letting either fill up. With a
// timeout, kills `pid` once it has passed and goes on reading to the end.
void Drain(int out_fd, int err_fd, std::string& out, std::string& err, pid_t pid, int timeout_seconds,
           bool& timed_out) {
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  char buf[4096];
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += timeout_seconds;
  while (open_count > 0) {
    const int wait_ms = timeout_seconds > 0 && !timed_out ? MillisecondsUntil(deadline) : -1;
    const int ready = poll(fds, 2, wait_ms);
    if (ready < 0) Die("poll");
    if (ready == 0) {
      kill(pid, SIGKILL);
      timed_out = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, std::size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

// In the forked child: writes "<what> <arg>: <error text>" to standard error
// with one write(2) and ends the child with `code`. The error text is
// platform::SystemErrorText's, made here with only calls that are safe
// between fork and exec in a multi-threaded parent (strerrordesc_np returns a
// constant text and takes no locale lock; the lower case is made in place).
[[noreturn]] void ChildFail(const char* what, const char* arg, int code) {
  const char* reason = strerrordesc_np(errno);
  char line[1024];
  std::size_t n = 0;
  for (const char* part : {what, " ", arg, ": ", reason ? reason : "unknown error", "\n"}) {
    const bool lower = part == reason;
    for (; *part != '\0' && n < sizeof line; ++part)
      line[n++] = lower && *part >= 'A' && *part <= 'Z' ? static_cast<char>(*part - 'A' + 'a') : *part;
  }
  ssize_t ignored = write(2, line, n);
  (void)ignored;
  _exit(code);
}

// Makes the writing end of a pipe non-blocking (for every descriptor that
// shares it, the child's standard output included) and fills the pipe until
// it takes no byte more. Returns how many bytes it holds.
std::size_t FillNonBlocking(int write_fd) {
  if (fcntl(write_fd, F_SETFL, fcntl(write_fd, F_GETFL) | O_NONBLOCK) != 0) Die("fcntl");
  std::size_t filled = 0;
  static const std::string kFiller(4096, 'f');
  // Smaller pieces at the end fill the last page of the pipe as well.
  for (std::size_t piece = kFiller.size(); piece > 0; piece /= 2) {
    for (ssize_t n; (n = write(write_fd, kFiller.data(), piece)) > 0;) filled += std::size_t(n);
    if (errno != EAGAIN) Die("write");
  }
  return filled;
}

// True while `pid` is in poll(2) or ppoll(2).
bool InPoll(pid_t pid) { return test_support::InPoll("/proc/" + std::to_string(pid) + "/syscall"); }

// Waits until `pid` is in poll(2) or has ended (without reaping it), for at
// most a minute. True when it was seen in poll.
bool WaitUntilPollingOrEnded(pid_t pid) {
  for (int i = 0; i < 60000; ++i) {
    if (InPoll(pid)) return true;
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    usleep(1000);
  }
  return false;
}

}  // namespace

RunResult RunProcess(const std::string& program, const RunOptions& options) {
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  if (pipe(err_pipe) != 0) Die("pipe");
  if ((options.stdout_mode == StdoutMode::kCapture || options.stdout_mode == StdoutMode::kBrokenPipe) &&
      pipe(out_pipe) != 0)
    Die("pipe");
  int in_pipe[2] = {-1, -1};
  if (options.stdin_idle_pipe && pipe(in_pipe) != 0) Die("pipe");
  if (options.stdout_mode == StdoutMode::kBrokenPipe) {
    close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  const std::size_t filled = options.stdout_full_nonblocking ? FillNonBlocking(out_pipe[1]) : 0;
  // Formatted before the fork: the child only copies it into its message.
  char uid_text[16];
  if (std::snprintf(uid_text, sizeof uid_text, "%d", options.run_as_uid) < 0) Die("snprintf");
  pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    if (signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL) == SIG_ERR) ChildFail("signal", "SIGPIPE", 122);
    dup2(err_pipe[1], 2);
    if (in_pipe[0] >= 0) dup2(in_pipe[0], 0);
    switch (options.stdout_mode) {
      case StdoutMode::kCapture:
      case StdoutMode::kBrokenPipe: dup2(out_pipe[1], 1); break;
      case StdoutMode::kClosed: close(1); break;
      case StdoutMode::kDevFull: {
        int fd = open("/dev/full", O_WRONLY);
        if (fd < 0) ChildFail("open", "/dev/full", 126);
        dup2(fd, 1);
        close(fd);
        break;
      }
    }
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]})
      if (fd > 2) close(fd);
    if (options.address_space_kib > 0) {
      const rlim_t bytes = rlim_t(options.address_space_kib) * 1024;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_AS, &limit) != 0) ChildFail("setrlimit", "RLIMIT_AS", 123);
    }
    if (options.stack_kib > 0) {
      const rlim_t bytes = rlim_t(options.stack_kib) * 1024;
      const rlimit limit{bytes, bytes};
      if (setrlimit(RLIMIT_STACK, &limit) != 0) ChildFail("setrlimit", "RLIMIT_STACK", 123);
    }
    if (options.own_network_namespace && unshare(CLONE_NEWNET) != 0) ChildFail("unshare", "CLONE_NEWNET", 121);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) ChildFail("chdir", options.cwd.c_str(), 125);
    if (options.run_as_uid >= 0 && (setgid(gid_t(options.run_as_uid)) != 0 ||
                                    setuid(uid_t(options.run_as_uid)) != 0))
      ChildFail("setuid", uid_text, 124);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    ChildFail("exec", program.c_str(), 127);
  }
  close(err_pipe[1]);
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  RunResult result;
  if (options.stdout_full_nonblocking) result.waited_for_stdout = WaitUntilPollingOrEnded(pid);
  Drain(out_pipe[0], err_pipe[0], result.out, result.err, pid, options.timeout_seconds, result.timed_out);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) Die("waitpid");
  // The writer of the idle standard input stays open for the child's whole run.
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  if (filled > 0) result.out.erase(0, filled);
  result.exited = WIFEXITED(status);
  if (result.exited) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace print_mnts::testing
