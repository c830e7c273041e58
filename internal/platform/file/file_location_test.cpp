#include "internal/platform/file/file_location.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "internal/platform/file/testing/file_test_support.hpp"
#include "internal/platform/file/replace_file.hpp"
#include "internal/platform/file/testing/replace_file_test_support.hpp"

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
      const Error r = Replace(link, kNewText);
      if (c.followed) {
        EXPECT_EQ(OutcomeOf(r), Outcome::kOk) << r.message();
        EXPECT_EQ(Contents(target), kNewText);
      } else {
        EXPECT_EQ(OutcomeOf(r), Outcome::kOpenFailed);
        EXPECT_EQ(r.message(), "open " + link + ": permission denied");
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
    const Error r = Replace(link, kNewText);
    if (OutcomeOf(r) == Outcome::kOk) ++created_in_tmp;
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

// Files planted in sticky directories, with the system's rules read from
// files bound over their settings in a private mount namespace (the system's
// own settings stay as they are).
class StickyOpenRuleTest : public ReplaceFileTest {
 protected:
  void SetUp() override {
    ReplaceFileTest::SetUp();
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root to bind over the settings and to plant files of other users";
  }

  // In a child: binds `level` over the three settings.
  [[nodiscard]] std::string BindSettings(const std::string& level) const {
    if (std::string skip = testing::EnterPrivateMounts(); !skip.empty()) return skip;
    for (const char* setting :
         {detail::kProtectedSymlinks, detail::kProtectedFifos, detail::kProtectedRegular}) {
      const std::string scratch = Path(std::string("setting-") + (std::strrchr(setting, '/') + 1));
      if (std::string skip = testing::BindSetting(setting, level, scratch); !skip.empty()) return skip;
    }
    return "";
  }

  // The replacement's outcome as "<status> <error>".
  static std::string Outcome(const Error& r) {
    return std::to_string(static_cast<int>(OutcomeOf(r))) + " " + r.message();
  }
};

// Another user's FIFO or file where the record goes: written only where a
// plain open(O_CREAT) would open it, and a refused FIFO gets not one byte.
TEST_P(StickyOpenRuleTest, AnotherUsersFifoOrFileIsOpenedOnlyWhereTheSystemWould) {
  struct {
    const char* label;
    bool fifo;
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t file_owner;
    int level;
    bool refused;
  } cases[] = {
      {"another user's FIFO in a 1777 directory", true, 01777, 0, kNobody, 1, true},
      {"the same with fs.protected_fifos off", true, 01777, 0, kNobody, 0, false},
      {"another user's FIFO in a 1770 directory at level 1", true, 01770, 0, kNobody, 1, false},
      {"another user's FIFO in a 1770 directory at level 2", true, 01770, 0, kNobody, 2, true},
      {"the directory owner's FIFO", true, 01777, kNobody, kNobody, 2, false},
      {"the caller's own FIFO", true, 01777, kNobody, 0, 2, false},
      {"another user's file in a 1777 directory", false, 01777, 0, kNobody, 1, true},
      {"another user's file in a 1770 directory at level 2", false, 01770, 0, kNobody, 2, true},
      {"another user's file in a 1770 directory at level 1", false, 01770, 0, kNobody, 1, false},
      {"the same in a 1777 directory with fs.protected_regular off", false, 01777, 0, kNobody, 0, false},
      {"the directory owner's file", false, 01777, kNobody, kNobody, 1, false},
      {"another user's file in a directory without the sticky bit", false, 0777, 0, kNobody, 2, false},
  };
  const std::string dir = Path("sticky");
  const std::string path = dir + "/kestrova.conf";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), c.dir_owner, c.dir_owner), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.dir_mode), 0);
    int fifo_end = -1;
    if (c.fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      // The planter's end, which sees every byte written to the FIFO.
      fifo_end = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fifo_end, 0);
    } else {
      WriteFile("sticky/kestrova.conf", "planted\n", 0666);
    }
    ASSERT_EQ(lchown(path.c_str(), c.file_owner, c.file_owner), 0);
    const testing::ChildResult child = RunInChild(
        [&]() -> std::string {
          if (std::string skip = BindSettings(std::to_string(c.level)); !skip.empty()) return skip;
          return Outcome(Replace(path, kNewText));
        },
        /*as_nobody=*/false);
    ASSERT_TRUE(child.ran) << child.report;
    if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << child.report;
    std::string arrived;
    if (c.fifo) {
      char buf[256];
      for (ssize_t n; (n = read(fifo_end, buf, sizeof buf)) > 0;)
        arrived.append(buf, static_cast<std::size_t>(n));
      close(fifo_end);
    } else {
      arrived = Contents(path);
      EXPECT_EQ(LstatOf(path).st_uid, c.file_owner);
    }
    if (c.refused) {
      EXPECT_EQ(child.report, "1 open " + path + ": permission denied");
      EXPECT_EQ(arrived, c.fifo ? "" : "planted\n");
    } else {
      EXPECT_EQ(child.report, "0 ");
      EXPECT_EQ(arrived, kNewText);
    }
    EXPECT_EQ(Names(dir), std::vector<std::string>{"kestrova.conf"});
    std::filesystem::remove_all(dir);
  }
}

// Inside a user namespace that maps only root, the directory's owner and
// the entry's owner, two different users, both show as the overflow ID; the
// system holds them apart, and so does the writer: the link is not followed,
// the FIFO and the file are not opened. The caller's own file still is.
TEST_P(StickyOpenRuleTest, UnmappedOwnersInAUserNamespaceMatchNoOne) {
  enum Kind { kLinkToMissing, kLinkToExisting, kFifo, kRegular };
  struct {
    const char* label;
    Kind kind;
    uid_t owner;
    bool refused;
  } cases[] = {
      {"an unmapped user's link to a missing file", kLinkToMissing, 1001, true},
      {"an unmapped user's link to an existing file", kLinkToExisting, 1001, true},
      {"an unmapped user's FIFO", kFifo, 1001, true},
      {"an unmapped user's file", kRegular, 1001, true},
      {"the caller's own file", kRegular, 0, false},
  };
  const std::string dir = Path("sticky");
  const std::string path = dir + "/kestrova.conf";
  const std::string target = Path("target/kestrova.conf");
  ASSERT_EQ(mkdir(Path("target").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Path("target").c_str(), 0777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(chown(dir.c_str(), 1000, 1000), 0);
    ASSERT_EQ(chmod(dir.c_str(), 01777), 0);
    if (c.kind == kLinkToExisting) WriteFile("target/kestrova.conf", "root's\n", 0666);
    if (c.kind == kLinkToMissing || c.kind == kLinkToExisting) {
      ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    }
    if (c.kind == kFifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
    }
    if (c.kind == kRegular) WriteFile("sticky/kestrova.conf", "planted\n", 0666);
    ASSERT_EQ(lchown(path.c_str(), c.owner, c.owner), 0);
    const testing::ChildResult child = RunInChild(
        [&]() -> std::string {
          if (std::string skip = BindSettings("1"); !skip.empty()) return skip;
          if (std::string skip = testing::EnterUserNamespaceMappingOnlyRoot(); !skip.empty()) return skip;
          struct stat dir_st {
          }, entry_st{};
          if (stat(dir.c_str(), &dir_st) != 0 || lstat(path.c_str(), &entry_st) != 0) return "stat failed";
          if (c.owner != 0 && dir_st.st_uid != entry_st.st_uid) return "the owners do not look alike";
          return Outcome(Replace(path, kNewText));
        },
        /*as_nobody=*/false);
    ASSERT_TRUE(child.ran) << child.report;
    if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << child.report;
    if (c.refused) {
      EXPECT_EQ(child.report, "1 open " + path + ": permission denied");
    } else {
      EXPECT_EQ(child.report, "0 ");
      EXPECT_EQ(Contents(path), kNewText);
    }
    if (c.kind == kLinkToExisting) {
      EXPECT_EQ(Contents(target), "root's\n");
    }
    if (c.kind == kLinkToMissing) {
      EXPECT_FALSE(std::filesystem::exists(target));
    }
    if (c.kind == kRegular && c.refused) {
      EXPECT_EQ(Contents(path), "planted\n");
    }
    std::filesystem::remove_all(dir);
    std::filesystem::remove(target);
  }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, StickyOpenRuleTest, kTemporaryKinds, TemporaryKindName);

}  // namespace
}  // namespace platform::file::replace_test
