/*
 * Runs test steps in forked children, so that dropped privileges, new namespaces, mounts and locks
 * end with the child and leave the test process as it was. Results come back over pipes or as exit
 * statuses, and the parent reaps the children it forked. The helpers that prepare mounts, images,
 * settings or namespaces return an empty string on success and otherwise a text starting with
 * "skip", which a step can hand on as its report. Within a child, EnterPrivateMounts has to come
 * before any mounting helper, or the mounts would land in the namespace shared with the rest of
 * the system.
 */
#include "internal/platform/file/testing/file_test_support.hpp"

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

#include "internal/platform/error.hpp"

namespace platform::file::testing {

void ReachableDirTest::SetUp() { ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0); }

ChildResult RunInChild(const std::function<std::string()>& step, bool as_nobody) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(fds[0]);
    if (as_nobody && geteuid() == 0) {
      // The order matters: after setuid the process no longer has the privilege to change its
      // groups. Status 2 makes `ran` false in the parent.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    }
    const std::string report = step();
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t n = write(fds[1], report.data() + done, report.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<std::size_t>(n);
    }
    // _exit skips exit handlers and stdio flushing, which belong to the test process this child is
    // a copy of.
    _exit(0);
  }
  // While the parent kept its own write end open, the read loop below would never see end of file.
  close(fds[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.report.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  // Reaped only after the pipe is drained: a child whose report exceeds the pipe's capacity blocks
  // in write until someone reads.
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
      // Each child gives up its copy of the write end; a single copy left open would keep the
      // whole group waiting at the gate.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // all start when the gate closes
      _exit(step(i));
    }
    children.push_back(child);
  }
  // Nothing is ever written to the gate. Closing the last write end gives every waiting read end
  // of file at once, also after a failed fork, so that the children already made still run and can
  // be reaped.
  close(gate[0]);
  close(gate[1]);
  for (const pid_t child : children) {
    int status = 0;
    // waitpid stands first in the chain, so a child is reaped even when `all` is already false.
    all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
  }
  return all;
}

namespace {

constexpr char kProtectedSymlinks[] = "/proc/sys/fs/protected_symlinks";

// Reads errno, so it has to be called directly after the call that failed.
std::string Skip(const std::string& what) { return "skip " + what + ": " + platform::SystemErrorText(errno); }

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
    // Reached only when execvp fails; a tool that is not installed thus shows as exit status 127,
    // as in a shell.
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

std::string SkipReason(const std::string& report) {
  constexpr std::string_view kWord = "skip ";
  // rfind with position 0 matches only at the start: "skip unshare: x" becomes "unshare: x", while
  // "old file not written" comes back unchanged.
  return report.rfind(kWord, 0) == 0 ? report.substr(kWord.size()) : report;
}

std::string EnterPrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) return Skip("needs a mount namespace of its own (root, or CAP_SYS_ADMIN): unshare");
  // A new namespace starts with copies of the parent's mounts, and shared ones would still pass
  // new mounts back. Making the whole tree private stops that.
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

std::string MakeXfsImage(const std::string& image) {
  {
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    if (!out.good()) return "skip create " + image;
  }
  // Extends the empty file to 300 * 1,048,576 = 314,572,800 bytes without writing data.
  if (truncate(image.c_str(), off_t{300} << 20) != 0) return Skip("truncate " + image);
  const int status = RunQuietly({"mkfs.xfs", "-q", "-f", image});
  if (status != 0) return "skip mkfs.xfs " + image + ": exit status " + std::to_string(status);
  return "";
}

std::string MountImage(const std::string& type, const std::string& image, const std::string& dir) {
  const int status = RunQuietly({"mount", "-t", type, "-o", "loop", image, dir});
  if (status != 0) return "skip loop mount of " + image + ": exit status " + std::to_string(status);
  return "";
}

std::string BindSetting(const std::string& setting, const std::string& value, const std::string& scratch) {
  {
    std::ofstream out(scratch, std::ios::trunc);
    // The flush is part of the test because a buffered write reports a full disk only then.
    if (!(out << value << "\n").flush()) return "skip write " + scratch;
  }
  if (mount(scratch.c_str(), setting.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return Skip("bind over " + setting);
  return "";
}

namespace {

bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One write call carries the whole text: the kernel takes an ID map in a single write, so a
  // short count is a failure.
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

}  // namespace

std::string EnterUserNamespaceMappingOnlyRoot() {
  if (geteuid() != 0) return "skip needs root, whose ID the namespace maps";
  if (unshare(CLONE_NEWUSER) != 0) return Skip("unshare user namespace");
  // The process has no privilege in the parent namespace once it has unshared, so it may map only
  // its own effective ID, and the group map is accepted only after setgroups is denied.
  if (!WriteText("/proc/self/setgroups", "deny") || !WriteText("/proc/self/uid_map", "0 0 1") ||
      !WriteText("/proc/self/gid_map", "0 0 1")) {
    return Skip("user namespace maps");
  }
  return "";
}

HeldLock::HeldLock(const std::string& path, LockKind kind) {
  int ready[2];
  int release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) {
    ADD_FAILURE() << "pipes for the lock holder";
    return;
  }
  const bool read_lock = kind == LockKind::kPosixRead || kind == LockKind::kOfdRead;
  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork of the lock holder";
    return;
  }
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    if (read_lock && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
      _exit(2);
    }
    const int fd = open(path.c_str(), read_lock ? O_RDONLY : O_RDWR);
    // Zeroed, so l_len 0 stretches the lock to the end of the file and l_pid is 0, as F_OFD_SETLK
    // demands.
    struct flock lock {};
    lock.l_type = read_lock ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool posix = kind == LockKind::kPosixRead || kind == LockKind::kPosixWrite;
    // Neither command waits, so a conflicting lock gives '0' at once.
    const char ok = fd >= 0 && fcntl(fd, posix ? F_SETLK : F_OFD_SETLK, &lock) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    // Blocks until the parent closes its end of the pipe; the lock lasts as long as this process.
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char ok = '0';
  // A child that exits before reporting closes the pipe, read returns 0 and held_ stays false.
  held_ = read(ready[0], &ok, 1) == 1 && ok == '1';
  close(ready[0]);
  EXPECT_TRUE(held_) << "the child could not lock " << path;
}

HeldLock::~HeldLock() {
  // Closing comes first, since the child ends only on end of file; once it is reaped, its lock is
  // gone.
  if (release_ >= 0) close(release_);
  if (pid_ > 0) (void)waitpid(pid_, nullptr, 0);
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
  if (!(out << "1\n").flush()) {
    skip_reason_ = std::string("cannot write ") + kProtectedSymlinks;
    // An empty old_ tells the destructor that there is nothing to put back.
    old_.clear();
  }
}

ScopedProtectedSymlinks::~ScopedProtectedSymlinks() {
  // The inner scope closes the stream, and so writes the old value, before the lock goes.
  // Otherwise the next process could read the "1" set here and take it for the value to restore.
  if (!old_.empty()) {
    std::ofstream out(kProtectedSymlinks);
    out << old_ << "\n";
  }
  if (lock_ >= 0) close(lock_);
}

}  // namespace platform::file::testing
