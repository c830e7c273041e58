// A fresh directory for one test, and reading and writing whole files in it.
//
//   test_support::TempDir dir;                  // e.g. /tmp/ks-test-Ab3xQz, mode 0700
//   test_support::WriteFile(dir.Path("a.conf"), "ipaddr: 10.0.0.5\n");
//   ... run the code under test on dir.Path("a.conf") ...
//   // the directory and everything in it are removed with `dir`
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// A directory made by mkdtemp(3) under $TMPDIR (/tmp when unset), so that its
// name cannot be guessed beforehand and no two tests ever share one. It is
// removed with everything below it when the object goes, also where a test
// took away the write permission of a directory below it.
class TempDir {
 public:
  // Aborts the test program when no directory can be made: no test of it
  // could mean anything.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's path, without a "/" at the end.
  [[nodiscard]] const std::string& path() const { return path_; }
  // path() + "/" + name.
  [[nodiscard]] std::string Path(std::string_view name) const;

 private:
  std::string path_;
};

// A test with a TempDir of its own in dir_, and the files in it.
class TempDirTest : public ::testing::Test {
 protected:
  // dir_.Path(name).
  [[nodiscard]] std::string Path(std::string_view name) const { return dir_.Path(name); }
  // Creates (or replaces) the file `name` in dir_ with `bytes` and mode
  // `mode`; fails the test when it cannot.
  void WriteFile(std::string_view name, std::string_view bytes, mode_t mode = 0644) const;
  // The whole content of the file at `path`; fails the test when unreadable.
  [[nodiscard]] static std::string Contents(const std::string& path);
  // The names in dir_ (or in `dir`), sorted, without "." and "..".
  [[nodiscard]] std::vector<std::string> Names(const std::string& dir = "") const;

  TempDir dir_;
};

// Makes the file at `path` hold exactly `bytes`, creating it (mode 0644 less
// the creation mask) or truncating it; fails the test when it cannot.
void WriteFile(const std::string& path, std::string_view bytes);

// The whole content of the file at `path`; fails the test and gives "" when
// it cannot be read.
[[nodiscard]] std::string ReadFile(const std::string& path);

}  // namespace test_support
