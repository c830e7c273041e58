// Test support for the file layer and the packages that write files through
// it: a temporary directory per test reachable by other users, running a step in a child
// process (optionally as the unprivileged user 65534), private mount
// namespaces with a tmpfs or an ext4 image, and the protected-links setting
// held on for one test.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/platform/testing/temp_dir.hpp"

namespace platform::file::testing {

// The user and group that tests drop to when they run as root.
inline constexpr uid_t kNobody = 65534;

// A test with a folder of its own (test_support::TempDirTest) opened to mode
// 0755, so that children running as 65534 reach the files below it.
class ReachableDirTest : public test_support::TempDirTest {
 protected:
  void SetUp() override;
};

struct ChildResult {
  // True when the child ran `step` to its end (and, if asked, dropped to 65534).
  bool ran = false;
  // What `step` returned.
  std::string report;
};

// Runs `step` in a forked child and hands back its returned text. With
// `as_nobody`, a root process first becomes user and group 65534 with no
// supplementary groups; a non-root process stays as it is.
ChildResult RunInChild(const std::function<std::string()>& step, bool as_nobody);

// Forks `count` children that wait at one gate and, once all are made, run
// `step(i)` at the same moment, each ending with the status it returns.
// Returns true when every child exited with status 0; a failed fork or pipe
// fails the test and returns false.
[[nodiscard]] bool RaceInChildren(int count, const std::function<int(int)>& step);

// What a child's "skip ..." report says the test needs: the report without
// its leading word, for GTEST_SKIP().
[[nodiscard]] std::string SkipReason(const std::string& report);

// In a child process: gives it a private mount namespace, so that what it
// mounts goes with it. Returns "" or a text starting with "skip" that says
// why it cannot.
[[nodiscard]] std::string EnterPrivateMounts();

// In a child that called EnterPrivateMounts: mounts a tmpfs of `size`
// ("64k") at `dir`. Returns "" or "skip ..." with the reason.
[[nodiscard]] std::string MountTmpfs(const std::string& dir, const std::string& size);

// Makes an ext4 file system of 8 MiB in the file `image` (mkfs.ext4).
// Returns "" or "skip ..." with the reason.
[[nodiscard]] std::string MakeExt4Image(const std::string& image);

// In a child that called EnterPrivateMounts: mounts the ext4 image at `dir`
// through a loop device that goes when the mount goes. Returns "" or
// "skip ...".
[[nodiscard]] std::string MountExt4Image(const std::string& image, const std::string& dir);

// Makes an XFS file system of 300 MiB (its smallest; the file stays sparse)
// in the file `image` (mkfs.xfs, Debian's xfsprogs). Returns "" or "skip ..."
// with the reason.
[[nodiscard]] std::string MakeXfsImage(const std::string& image);

// In a child that called EnterPrivateMounts: mounts the image of type `type`
// ("xfs") at `dir` through a loop device. Returns "" or "skip ...".
[[nodiscard]] std::string MountImage(const std::string& type, const std::string& image,
                                     const std::string& dir);

// In a child that called EnterPrivateMounts: binds a file holding `value`
// over the setting `setting` (a file under /proc/sys), so that this child
// reads `value` there while the system's setting stays as it is. `scratch`
// is a path for the file that holds the value. Returns "" or "skip ...".
[[nodiscard]] std::string BindSetting(const std::string& setting, const std::string& value,
                                      const std::string& scratch);

// In a child: enters a new user namespace in which only user and group 0 of
// the parent are mapped (to 0), so that every other owner shows as the
// overflow ID. Returns "" or "skip ...".
[[nodiscard]] std::string EnterUserNamespaceMappingOnlyRoot();

// The kinds of lock a HeldLock takes on the whole file: POSIX record locks
// (lockf(3), F_SETLK) or open-file-description ones (F_OFD_SETLK).
enum class LockKind { kPosixRead, kOfdRead, kPosixWrite, kOfdWrite };

// A child process that opens the file at `path` (read-only for a read lock,
// as a user who may only read it: 65534 when this process is root) and holds
// a lock of `kind` on it until this object goes.
class HeldLock {
 public:
  HeldLock(const std::string& path, LockKind kind);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // Whether the child holds the lock; the test fails when it does not.
  [[nodiscard]] bool held() const { return held_; }
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Turns fs.protected_symlinks on for as long as it lives and puts the old
// value back after; holds a lock on the setting meanwhile, so that test
// processes running at once take turns. skip_reason() is non-empty when it
// could not be set (not root, no /proc/sys).
class ScopedProtectedSymlinks {
 public:
  ScopedProtectedSymlinks();
  ~ScopedProtectedSymlinks();
  ScopedProtectedSymlinks(const ScopedProtectedSymlinks&) = delete;
  ScopedProtectedSymlinks& operator=(const ScopedProtectedSymlinks&) = delete;

  [[nodiscard]] const std::string& skip_reason() const { return skip_reason_; }

 private:
  int lock_ = -1;
  std::string old_;
  std::string skip_reason_;
};

}  // namespace platform::file::testing
