#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <string>
#include <vector>

#include "internal/platform/file/file_test_support.hpp"
#include "internal/platform/file/replace_file.hpp"
#include "internal/platform/file/replace_file_test_support.hpp"

namespace platform::file::replace_test {
namespace {

// Links in a sticky directory that everyone may write (as /tmp), with
// fs.protected_symlinks on: the replacement follows a link only where the
// system would follow it for this caller.
class ProtectedLinksTest : public ReplaceFileTest {
 protected:
  void SetUp() override {
    ReplaceFileTest::SetUp();
    if (!protect_.skip_reason().empty()) GTEST_SKIP() << protect_.skip_reason();
    ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("tmp").c_str(), 0777), 0);
    ASSERT_EQ(chmod(Path("tmp").c_str(), 01777), 0);
  }

  testing::ScopedProtectedSymlinks protect_;
};

TEST_P(ProtectedLinksTest, LinkIsFollowedOnlyWhenItsOwnerMayLeadThere) {
  struct {
    const char* label;
    uid_t link_owner;
    uid_t directory_owner;
    bool followed;
  } cases[] = {
      {"another user's link", kNobody, 0, false},
      {"the caller's own link", 0, 0, true},
      {"the directory owner's link", kNobody, kNobody, true},
  };
  const std::string link = Path("tmp/kestrova.conf");
  const std::string target = Path("private/kestrova.conf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(chown(Path("tmp").c_str(), c.directory_owner, c.directory_owner), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    for (const bool exists : {false, true}) {
      SCOPED_TRACE(exists ? "existing file" : "new file");
      if (exists) WriteFile("private/kestrova.conf", "root only\n", 0600);
      const ReplaceResult r = Replace(link, kNewText);
      if (c.followed) {
        EXPECT_EQ(r.status, ReplaceStatus::kOk) << r.err.message();
        EXPECT_EQ(Contents(target), kNewText);
      } else {
        EXPECT_EQ(r.status, ReplaceStatus::kOpenFailed);
        EXPECT_EQ(r.err.message(), "open " + link + ": permission denied");
        if (exists) {
          EXPECT_EQ(Contents(target), "root only\n");
        } else {
          EXPECT_TRUE(Names(Path("private")).empty());
        }
      }
    }
    EXPECT_TRUE(S_ISLNK(LstatOf(link).st_mode));
    ASSERT_EQ(unlink(link.c_str()), 0);
    ASSERT_EQ(unlink(target.c_str()), 0);
  }
}

// User 65534 flips the name between absent and a link into a root-only
// directory as fast as it can, while root writes the name: root must never
// make or clean a file in that directory.
TEST_P(ProtectedLinksTest, LinkTogglerNeverLeadsRootIntoAnotherDirectory) {
  const std::string link = Path("tmp/kestrova.conf");
  const std::string target = Path("private/kestrova.conf");
  // A leftover's look-alike that only a cleanup in the wrong directory takes.
  const std::string look_alike = ".kestrova.conf.tmp-0123456789abcdef";
  WriteFile("private/" + look_alike, "root's own\n", 0600);
  int started[2];
  ASSERT_EQ(pipe(started), 0);
  const pid_t toggler = fork();
  ASSERT_GE(toggler, 0);
  if (toggler == 0) {
    close(started[0]);
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string next = Path("tmp/next");
    (void)!write(started[1], "x", 1);
    close(started[1]);
    // Bounded even should the parent never stop it.
    for (long i = 0; i < 100000000; ++i) {
      (void)!symlink(target.c_str(), next.c_str());
      (void)!rename(next.c_str(), link.c_str());
      (void)!unlink(link.c_str());
    }
    _exit(0);
  }
  close(started[1]);
  char c;
  // The rounds begin once the toggler runs as 65534.
  ASSERT_EQ(read(started[0], &c, 1), 1);
  close(started[0]);
  int made = 0;
  int created_in_tmp = 0;
  // At least 1,000 rounds, and more until some round found the name absent:
  // on a loaded machine the toggler may not run during the first thousand.
  for (int round = 0; round < 1000 || (created_in_tmp == 0 && round < 200000); ++round) {
    if (round >= 1000) sched_yield();
    const ReplaceResult r = Replace(link, kNewText);
    if (r.status == ReplaceStatus::kOk) ++created_in_tmp;
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) {
      ++made;
      (void)unlink(target.c_str());
    }
    // A file root made in tmp blocks the toggler (the sticky bit): remove it.
    if (lstat(link.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0) (void)unlink(link.c_str());
  }
  kill(toggler, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(toggler, &status, 0), toggler);
  EXPECT_EQ(made, 0) << "rounds that made a file in the root-only directory";
  EXPECT_EQ(Names(Path("private")), std::vector<std::string>{look_alike});
  // The race was run: some rounds found the name absent and created it.
  EXPECT_GT(created_in_tmp, 0);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, ProtectedLinksTest, kTemporaryKinds, TemporaryKindName);

}  // namespace
}  // namespace platform::file::replace_test
