// Test helpers for the file layer: a temporary directory per test and running
// a step in a child process (optionally as the unprivileged user 65534).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::file::testing {

// The user and group that tests drop to when they run as root.
inline constexpr uid_t kNobody = 65534;

// A fresh directory (mode 0755) removed with everything in it afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // dir_ + "/" + name.
  [[nodiscard]] std::string Path(const std::string& name) const;
  // Creates (or replaces) the file `name` with `bytes` and mode `mode`.
  void WriteFile(const std::string& name, const std::string& bytes, mode_t mode = 0644) const;
  // The whole content of the file at `path`; fails the test when unreadable.
  [[nodiscard]] static std::string Contents(const std::string& path);
  // The names in dir_ (or in `dir`), sorted, without "." and "..".
  [[nodiscard]] std::vector<std::string> Names(const std::string& dir = "") const;

  std::string dir_;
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

}  // namespace platform::file::testing
