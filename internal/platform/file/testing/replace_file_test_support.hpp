// Test support of the file replacement's tests: the fixture, with which
// every case runs with unnamed temporary files, as on most file systems, and
// with named ones only, as on a file system without unnamed files; and
// helpers for files' status.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/file/replace_file.hpp"
#include "internal/platform/file/testing/file_test_support.hpp"

namespace platform::file::detail {

// The parameter's name in test output.
inline void PrintTo(TemporaryFiles kind, std::ostream* out) {
  *out << (kind == TemporaryFiles::kUnnamedFirst ? "unnamed temporary files" : "named temporary files only");
}

}  // namespace platform::file::detail

namespace platform::file::replace_test {

using testing::kNobody;
using testing::RaceInChildren;
using testing::RunInChild;

inline constexpr char kNewText[] = "KS_INTERNAL: 0\nipaddr: 10.0.0.1\n\n";

inline struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

inline struct stat LstatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Sets the process's file-creation mask for one test and restores it after.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
  ~ScopedUmask() { umask(old_); }

 private:
  mode_t old_;
};

// What a replacement came to, as the tests compare it: success, a failed
// open (nothing changed), or a failure after the open.
enum class Outcome { kOk, kOpenFailed, kWriteFailed };
inline Outcome OutcomeOf(const Error& err) {
  if (err.ok()) return Outcome::kOk;
  return OpenFailed(err) ? Outcome::kOpenFailed : Outcome::kWriteFailed;
}

class ReplaceFileTest : public testing::ReachableDirTest,
                        public ::testing::WithParamInterface<detail::TemporaryFiles> {
 protected:
  [[nodiscard]] Error Replace(const std::string& path, std::string_view bytes) const {
    return detail::ReplaceFileContents(path, bytes, GetParam());
  }

  // Hands the fixture directory and `names` in it to user 65534 when root,
  // so that a child running as that user owns them.
  void GiveToNobody(const std::vector<std::string>& names) {
    if (geteuid() != 0) return;
    ASSERT_EQ(chown(dir_.path().c_str(), kNobody, kNobody), 0);
    for (const auto& name : names) ASSERT_EQ(lchown(Path(name).c_str(), kNobody, kNobody), 0);
  }
};

// The two kinds of temporary files, as test parameters with readable names.
inline const auto kTemporaryKinds =
    ::testing::Values(detail::TemporaryFiles::kUnnamedFirst, detail::TemporaryFiles::kNamedOnly);
inline std::string TemporaryKindName(const ::testing::TestParamInfo<detail::TemporaryFiles>& info) {
  return info.param == detail::TemporaryFiles::kUnnamedFirst ? "Unnamed" : "NamedOnly";
}

}  // namespace platform::file::replace_test
