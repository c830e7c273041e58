/*
 * Gives file tests their scratch files, child processes and privileged set-up. Steps that change a
 * process for good, such as dropping root or entering a mount namespace, are meant to run inside
 * RunInChild, whose child sends back one string through a pipe. Set-up helpers answer with an
 * empty string on success and a text starting with "skip " otherwise, so a child can pass that on
 * as its report and the parent can tell a missing privilege from a failed test.
 * ScopedProtectedSymlinks instead changes a system-wide setting and holds a file lock until it has
 * put the old value back.
 */
#include "internal/platform/file/file_test_support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace platform::file::testing {

void TempDirTest::SetUp() {
  // Children running as 65534 must be able to reach the files below.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
}

std::string TempDirTest::Path(const std::string& name) const { return dir_ + "/" + name; }

void TempDirTest::WriteFile(const std::string& name, const std::string& bytes, mode_t mode) const {
  const std::string path = Path(name);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    ASSERT_TRUE(out.good()) << path;
    out << bytes;
  }
  // The stream has closed by now, so the bytes are written out; chmod then sets the exact mode,
  // which the umask would have narrowed at creation.
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

std::string TempDirTest::Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An empty `dir` means the test's own directory. Iteration order is unspecified, so the names are
// sorted to compare with a fixed list.
std::vector<std::string> TempDirTest::Names(const std::string& dir) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.empty() ? dir_ : dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

ChildResult RunInChild(const std::function<std::string()>& step, bool as_nobody) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(fds[0]);
    if (as_nobody && geteuid() == 0) {
      // The user ID goes last: once it is dropped, the process may no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    }
    const std::string report = step();
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  // While the parent held this write end, the read loop below would never see the end of the pipe.
  close(fds[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.report.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, since a child with a report larger than the pipe
  // holds would block in write and never exit.
  if (waitpid(child, &status, 0) == child) result.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

bool RaceInChildren(int count, const std::function<int(int)>& step) {
  int gate[2];
  if (pipe(gate) != 0) {
    ADD_FAILURE() << "pipe for the children's gate";
    return false;
  }
  std::vector<pid_t> children;
  bool all = true;
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child < 0) {
      ADD_FAILURE() << "fork of child " << i;
      all = false;
      break;
    }
    if (child == 0) {
      // A child that kept its copy of the write end would hold the gate shut for itself and the
      // others.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // all start when the gate closes
      _exit(step(i));
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    // waitpid stands before `all` so that every started child is reaped even after one has failed.
    all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
}

namespace {

constexpr char kProtectedSymlinks[] = "/proc/sys/fs/protected_symlinks";

// Reads errno, so it must be called before anything else can change it.
std::string Skip(const std::string& what) { return "skip " + what + ": " + std::strerror(errno); }

// Runs `argv` with standard output and error discarded; its exit status, or
// -1 when it could not be run.
int RunQuietly(const std::vector<std::string>& argv) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // A program that cannot be started shows as status 127, as in a shell.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

std::string SkipReason(const std::string& report) {
  constexpr std::string_view kWord = "skip ";
  return report.rfind(kWord, 0) == 0 ? report.substr(kWord.size()) : report;
}

std::string EnterPrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) return Skip("needs a mount namespace of its own (root, or CAP_SYS_ADMIN): unshare");
  // A new namespace may still share mount events with the old one; without this, later mounts
  // could appear outside the child.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Skip("needs its mounts kept private (root, or CAP_SYS_ADMIN): mount --make-rprivate /");
  return "";
}

std::string MountTmpfs(const std::string& dir, const std::string& size) {
  const std::string options = "size=" + size + ",mode=0755";
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return Skip("needs to mount a tmpfs (root, or CAP_SYS_ADMIN): mount");
  return "";
}

std::string MakeExt4Image(const std::string& image) {
  const int status = RunQuietly({"mkfs.ext4", "-q", "-F", image, "8M"});
  if (status != 0) return "skip needs mkfs.ext4 (package e2fsprogs) to make " + image + ": exit status " + std::to_string(status);
  return "";
}

std::string MountExt4Image(const std::string& image, const std::string& dir) {
  const int status = RunQuietly({"mount", "-t", "ext4", "-o", "loop", image, dir});
  if (status != 0) return "skip needs a loop device to mount " + image + " (root, and the loop module): exit status " +
                           std::to_string(status);
  return "";
}

ScopedProtectedSymlinks::ScopedProtectedSymlinks() {
  if (geteuid() != 0) {
    skip_reason_ = "needs root to turn fs.protected_symlinks on";
    return;
  }
  // Test processes that run at the same time take turns with the setting,
  // so that each puts back the value it found and the last one the first.
  lock_ = open(kProtectedSymlinks, O_RDONLY | O_CLOEXEC);
  if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) {
    skip_reason_ = Skip(std::string("lock ") + kProtectedSymlinks);
    return;
  }
  std::ifstream in(kProtectedSymlinks);
  if (!(in >> old_)) {
    skip_reason_ = std::string("cannot read ") + kProtectedSymlinks;
    return;
  }
  std::ofstream out(kProtectedSymlinks);
  // The flush makes a refused write show here rather than be lost when the stream closes.
  if (!(out << "1\n").flush()) {
    skip_reason_ = std::string("cannot write ") + kProtectedSymlinks;
    // An empty old_ tells the destructor that there is nothing to restore.
    old_.clear();
  }
}

ScopedProtectedSymlinks::~ScopedProtectedSymlinks() {
  if (!old_.empty()) {
    std::ofstream out(kProtectedSymlinks);
    out << old_ << "\n";
  }
  // Closing releases the lock, and only after the stream above has written the old value, so the
  // next holder reads that and not the "1".
  if (lock_ >= 0) close(lock_);
}

}  // namespace platform::file::testing
