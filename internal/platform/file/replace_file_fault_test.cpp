#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/file/replace_file.hpp"
#include "internal/platform/file/testing/replace_file_test_support.hpp"
#include "internal/platform/file/testing/file_test_support.hpp"

namespace platform::file::replace_test {
namespace {

// Crashes, races with other processes and users, full disks, hard links
// and the longest names.
class ReplaceFileFaultTest : public ReplaceFileTest {};

TEST_P(ReplaceFileFaultTest, AnotherUserCreatesAndReplaces) {
  ASSERT_EQ(mkdir(Path("etc").c_str(), 0755), 0);
  GiveToNobody({"etc"});
  const testing::ChildResult child = RunInChild(
      [&] {
        std::string report;
        for (const char* text : {"created\n", "replaced\n"}) {
          const Error r = Replace(Path("etc/kestrova.conf"), text);
          report += std::to_string(static_cast<int>(OutcomeOf(r))) + r.message() + " ";
        }
        return report;
      },
      /*as_nobody=*/true);
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, "0 0 ");
  EXPECT_EQ(Contents(Path("etc/kestrova.conf")), "replaced\n");
  EXPECT_EQ(Names(Path("etc")), std::vector<std::string>{"kestrova.conf"});
  if (geteuid() == 0) {
    EXPECT_EQ(StatOf(Path("etc/kestrova.conf")).st_uid, kNobody);
  }
}

TEST_P(ReplaceFileFaultTest, HardLinksKeepSharingTheFile) {
  ASSERT_EQ(mkdir(Path("other").c_str(), 0755), 0);
  WriteFile("kestrova.conf", "a longer old text than the new one, so the tail must go\n", 0640);
  ASSERT_EQ(link(Path("kestrova.conf").c_str(), Path("second.conf").c_str()), 0);
  ASSERT_EQ(link(Path("kestrova.conf").c_str(), Path("other/third.conf").c_str()), 0);
  const ino_t inode = StatOf(Path("kestrova.conf")).st_ino;
  struct {
    const char* through;
    std::string text;
  } cases[] = {
      {"kestrova.conf", kNewText},
      {"other/third.conf", std::string(70000, 'l') + "\n"},  // longer than the old text
      {"second.conf", "short\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.through);
    const Error result = Replace(Path(c.through), c.text);
    ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
    for (const char* name : {"kestrova.conf", "second.conf", "other/third.conf"}) {
      EXPECT_EQ(Contents(Path(name)), c.text) << name;
      EXPECT_EQ(StatOf(Path(name)).st_ino, inode) << name;
    }
    EXPECT_EQ(StatOf(Path("kestrova.conf")).st_nlink, 3u);
    EXPECT_EQ(StatOf(Path("kestrova.conf")).st_mode & 07777, 0640u);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"kestrova.conf", "other", "second.conf"}));
}

// Paths at the longest a plain open accepts: a name of 255 bytes, and a
// whole path of 4,095 bytes (PATH_MAX less its NUL).
TEST_P(ReplaceFileFaultTest, LongestNamesAndPathsPersist) {
  const std::string long_name(255, 'n');
  // Directories of up to 250 bytes, then a name of 200 bytes, to 4,095.
  std::string deep = dir_.path();
  std::size_t left = PATH_MAX - 1 - dir_.path().size() - 1 - 200;
  while (left > 0) {
    const std::size_t component = left > 253 ? 250 : left - 1;
    deep += "/" + std::string(component, 'd');
    left -= component + 1;
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep.size();
  }
  const std::string deepest = deep + "/" + std::string(200, 'f');
  ASSERT_EQ(deepest.size(), std::size_t{PATH_MAX - 1});
  ASSERT_EQ(symlink(long_name.c_str(), Path(std::string(255, 'l')).c_str()), 0);
  struct {
    const char* label;
    std::string path;
    std::string file;  // the file that must receive the text
  } cases[] = {
      {"name of 255 bytes", Path(long_name), Path(long_name)},
      {"path of 4,095 bytes", deepest, deepest},
      {"link of 255 bytes to a name of 255 bytes", Path(std::string(255, 'l')), Path(long_name)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* round : {"new", "existing"}) {
      SCOPED_TRACE(round);
      const std::string text = std::string(round) + " " + c.label + "\n";
      const Error result = Replace(c.path, text);
      ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
      EXPECT_EQ(Contents(c.file), text);
    }
  }
  // One byte more is refused as a plain open refuses it.
  const std::string too_long = Path(std::string(256, 'n'));
  EXPECT_EQ(Replace(too_long, kNewText).message(), "open " + too_long + ": file name too long");
  EXPECT_EQ(Names(deep).size(), 1u);
}

// Writes that pass RLIMIT_FSIZE raise SIGXFSZ, whose default action ends the
// process at once: a crash at the first write beyond the limit. Afterwards
// there is either no file or the complete old one, and no temporary file;
// only named temporary files (a file system without unnamed ones) can stay.
TEST_P(ReplaceFileFaultTest, CrashPartWayLeavesNoFileOrTheOldOneAndNoTemporary) {
  const std::string old_text = "comment: the old file\n";
  const std::string new_text(200000, 'x');
  struct {
    const char* label;
    bool exists;
    bool hard_linked;
  } cases[] = {{"new file", false, false}, {"existing file", true, false}, {"hard-linked file", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string sub = Path(std::string("case-") + (c.exists ? "e" : "n") + (c.hard_linked ? "h" : ""));
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/kestrova.conf";
    if (c.exists) {
      WriteFile(path.substr(dir_.path().size() + 1), old_text, 0644);
      if (c.hard_linked) {
        ASSERT_EQ(link(path.c_str(), (sub + "/second").c_str()), 0);
      }
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGXFSZ, SIG_DFL);
      const rlimit rl{65536, 65536};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(2);
      const Error r = detail::ReplaceFileContents(path, new_text, GetParam());
      _exit(OutcomeOf(r) == Outcome::kOk ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Ended by the signal, or (for the in-place write, which checks the
    // limit first) refused; never done.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 1))
        << status;
    std::vector<std::string> want;
    if (c.exists) want.push_back("kestrova.conf");
    if (c.hard_linked) want.push_back("second");
    std::vector<std::string> names = Names(sub);
    if (GetParam() == detail::TemporaryFiles::kNamedOnly) {
      std::erase_if(names, [](const std::string& n) { return n.rfind(".kestrova.conf.tmp-", 0) == 0; });
    }
    EXPECT_EQ(names, want);
    if (c.exists) {
      EXPECT_EQ(Contents(path), old_text);
    }
  }
}

// Two processes create the same missing file at once, many times: both must
// succeed (the second replaces what the first made), and the file must hold
// one whole text.
TEST_P(ReplaceFileFaultTest, CreatorsRacingBothSucceed) {
  const std::string path = Path("kestrova.conf");
  const std::string texts[2] = {std::string(5000, 'a') + "\n", std::string(3000, 'b') + "\n"};
  int failed_rounds = 0;
  for (int round = 0; round < 200; ++round) {
    ::unlink(path.c_str());
    const bool both = RaceInChildren(2, [&](int i) {
      const Error r = detail::ReplaceFileContents(path, texts[i], GetParam());
      return OutcomeOf(r) == Outcome::kOk ? 0 : 1;
    });
    if (!both) ++failed_rounds;
    const std::string got = Contents(path);
    EXPECT_TRUE(got == texts[0] || got == texts[1]) << "round " << round << ": " << got.size() << " bytes";
  }
  EXPECT_EQ(failed_rounds, 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"kestrova.conf"});
}

// Two processes replace one existing file many times while this one reads
// it: every replacement succeeds (one that finds the file changed under it
// starts again) and every read sees one whole text.
TEST_P(ReplaceFileFaultTest, TwoWritersOfOneFileBothSucceedAndNoReadIsTorn) {
  const std::string path = Path("kestrova.conf");
  const std::string texts[2] = {std::string(20000, 'a') + "\n", std::string(10000, 'b') + "\n"};
  WriteFile("kestrova.conf", texts[0]);
  pid_t writers[2];
  for (int i = 0; i < 2; ++i) {
    writers[i] = fork();
    ASSERT_GE(writers[i], 0);
    if (writers[i] == 0) {
      int failures = 0;
      for (int round = 0; round < 300; ++round) {
        if (OutcomeOf(detail::ReplaceFileContents(path, texts[i], GetParam())) != Outcome::kOk) ++failures;
      }
      _exit(failures == 0 ? 0 : 1);
    }
  }
  int torn = 0;
  int running = 2;
  int statuses[2] = {-1, -1};
  // Bounded: the writers end after their rounds.
  while (running > 0) {
    const std::string got = Contents(path);
    if (got != texts[0] && got != texts[1]) ++torn;
    for (int i = 0; i < 2; ++i) {
      if (statuses[i] == -1 && waitpid(writers[i], &statuses[i], WNOHANG) == writers[i]) --running;
    }
  }
  EXPECT_EQ(torn, 0);
  for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Names(), std::vector<std::string>{"kestrova.conf"});
}

// As root, through a link in a directory that user 65534 may write, while
// that user swaps the link between its own file and a root-only one: the
// root-only file must never get the other file's owner or mode, whatever the
// timing.
TEST_P(ReplaceFileFaultTest, LinkSwappedDuringTheReplacementLendsNoOwnerOrMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the fault lets another user take over a root-only file";
  ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
  WriteFile("private/secret.conf", "root only\n", 0600);
  ASSERT_EQ(mkdir(Path("shared").c_str(), 0755), 0);
  WriteFile("shared/mine.conf", "theirs\n", 0666);
  GiveToNobody({"shared", "shared/mine.conf"});
  ASSERT_EQ(chown(dir_.path().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(Path("shared/mine.conf").c_str(), 0666), 0);
  const std::string link = Path("shared/kestrova.conf");
  const std::string secret = Path("private/secret.conf");
  ASSERT_EQ(symlink("mine.conf", link.c_str()), 0);

  const pid_t swapper = fork();
  ASSERT_GE(swapper, 0);
  if (swapper == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string next = Path("shared/next");
    // Bounded even should the parent never stop it.
    for (long i = 0; i < 50000000; ++i) {
      (void)!symlink(i % 2 == 0 ? secret.c_str() : "mine.conf", next.c_str());
      (void)!rename(next.c_str(), link.c_str());
    }
    _exit(0);
  }
  int breaches = 0;
  int replaced = 0;
  for (int round = 0; round < 400; ++round) {
    const Error r = Replace(link, "round " + std::to_string(round) + "\n");
    if (OutcomeOf(r) == Outcome::kOk) ++replaced;
    const struct stat st = StatOf(secret);
    if (st.st_uid != 0 || (st.st_mode & 07777) != 0600) ++breaches;
  }
  kill(swapper, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(swapper, &status, 0), swapper);
  EXPECT_EQ(breaches, 0);
  EXPECT_GT(replaced, 0);
  const struct stat mine = StatOf(Path("shared/mine.conf"));
  EXPECT_EQ(mine.st_uid, kNobody);
  EXPECT_EQ(mine.st_mode & 07777, 0666u);
  EXPECT_EQ(Names(Path("private")), std::vector<std::string>{"secret.conf"});
  std::vector<std::string> shared = Names(Path("shared"));
  shared.erase(std::remove(shared.begin(), shared.end(), "next"), shared.end());
  EXPECT_EQ(shared, (std::vector<std::string>{"kestrova.conf", "mine.conf"}));
}

// A full disk (a small tmpfs in a private mount namespace) must fail an
// in-place write before anything is overwritten: through a directory that
// does not let a new file be made, and through a file with two links.
TEST_P(ReplaceFileFaultTest, FullDiskFailsAnInPlaceWriteBeforeOverwriting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs";
  std::string old_text;
  for (int i = 0; old_text.size() < 5561; ++i) old_text += "  - path: /export/" + std::to_string(i) + "\n";
  old_text.resize(5561);
  const std::string new_text(64 * 1024, 'n');
  struct {
    const char* label;
    bool read_only_directory;
  } cases[] = {{"directory without write permission", true}, {"file with two links", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string mnt = Path(c.read_only_directory ? "ro" : "links");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    const std::string path = mnt + "/etc/kestrova.conf";
    const testing::ChildResult child = RunInChild(
        [&]() -> std::string {
          if (std::string skip = testing::EnterPrivateMounts(); !skip.empty()) return skip;
          if (std::string skip = testing::MountTmpfs(mnt, "64k"); !skip.empty()) return skip;
          if (mkdir((mnt + "/etc").c_str(), 0755) != 0) return "mkdir failed";
          const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
          if (fd < 0 ||
              write(fd, old_text.data(), old_text.size()) != static_cast<ssize_t>(old_text.size())) {
            return "old file not written";
          }
          close(fd);
          if (!c.read_only_directory && link(path.c_str(), (mnt + "/etc/second").c_str()) != 0)
            return "link failed";
          // Fill what is left of the disk.
          const int filler = open((mnt + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
          const std::string block(4096, 'f');
          while (write(filler, block.data(), block.size()) > 0) {
          }
          close(filler);
          if (c.read_only_directory) {
            if (chown(path.c_str(), kNobody, kNobody) != 0 || chmod((mnt + "/etc").c_str(), 0555) != 0 ||
                setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
              return "drop to 65534 failed";
            }
          }
          const Error r = detail::ReplaceFileContents(path, new_text, GetParam());
          const int in = open(path.c_str(), O_RDONLY);
          std::string now(old_text.size() + 1, '\0');
          const ssize_t n = read(in, now.data(), now.size());
          close(in);
          now.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
          return std::to_string(static_cast<int>(OutcomeOf(r))) + " " + r.message() + "\n" +
                 (now == old_text ? "old text kept" : "old text lost");
        },
        /*as_nobody=*/false);
    ASSERT_TRUE(child.ran);
    if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << testing::SkipReason(child.report);
    EXPECT_EQ(child.report, std::to_string(static_cast<int>(Outcome::kWriteFailed)) +
                                " reserve space for " + path + ": no space left on device\nold text kept");
  }
}

// A file-size limit (RLIMIT_FSIZE) below the record's size: every way of
// writing returns "file too large" and leaves the old file as it was (or no
// file), the process is not ended by SIGXFSZ, and the signal's disposition
// stays the default one the caller had.
TEST_P(ReplaceFileFaultTest, AFileSizeLimitFailsEveryPathWithoutTheSignal) {
  enum Way { kReplace, kCreate, kInPlace };
  struct {
    const char* label;
    Way way;
  } cases[] = {
      {"replacing a file", kReplace},
      {"creating a file", kCreate},
      {"writing a hard-linked file in place", kInPlace},
  };
  const std::string path = Path("kestrova.conf");
  const std::string text(4096, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> names;
    if (c.way != kCreate) {
      WriteFile("kestrova.conf", "old\n");
      names.push_back("kestrova.conf");
    }
    if (c.way == kInPlace) {
      ASSERT_EQ(link(path.c_str(), Path("second.conf").c_str()), 0);
      names.push_back("second.conf");
    }
    const testing::ChildResult child = RunInChild(
        [&]() -> std::string {
          rlimit limit{};
          if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return "getrlimit failed";
          limit.rlim_cur = 1024;
          if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
          const Error r = Replace(path, text);
          struct sigaction now {};
          if (sigaction(SIGXFSZ, nullptr, &now) != 0) return "sigaction failed";
          return std::to_string(static_cast<int>(OutcomeOf(r))) + " " + r.message() +
                 (now.sa_handler == SIG_DFL ? "" : "\nSIGXFSZ disposition changed");
        },
        /*as_nobody=*/false);
    ASSERT_TRUE(child.ran) << "the writer did not live to report: " << child.report;
    EXPECT_EQ(child.report, "2 write " + path + ": file too large");
    if (c.way != kCreate) {
      EXPECT_EQ(Contents(path), "old\n");
    }
    EXPECT_EQ(Names(), names);
    for (const auto& name : names) ASSERT_EQ(unlink(Path(name).c_str()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, ReplaceFileFaultTest, kTemporaryKinds, TemporaryKindName);

}  // namespace
}  // namespace platform::file::replace_test
