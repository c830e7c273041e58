#include "internal/platform/file/replace_file.hpp"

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
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/file/testing/file_test_support.hpp"
#include "internal/platform/file/testing/replace_file_test_support.hpp"

namespace platform::file::replace_test {
namespace {

TEST_P(ReplaceFileTest, NewFileGetsMode0644LessUmask) {
  struct {
    mode_t umask;
    mode_t want;
  } cases[] = {{0022, 0644}, {0000, 0644}, {0027, 0640}, {0077, 0600}, {0266, 0400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << c.umask);
    const std::string path = Path("new-" + std::to_string(c.umask) + ".conf");
    Error result;
    {
      const ScopedUmask mask(c.umask);
      result = Replace(path, kNewText);
    }
    ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(StatOf(path).st_mode & 07777, c.want);
    EXPECT_EQ(Contents(path), kNewText);
  }
}

TEST_P(ReplaceFileTest, ExistingFileKeepsModeAndIsReplacedNotAppended) {
  struct {
    mode_t mode;
    std::string old_text;
    std::string new_text;
  } cases[] = {
      {0600, "a much longer old content that must not survive\n", kNewText},
      {0640, "short\n", "a longer new content than the old one\n"},
      {0755, "old\n", ""},
      {02640, "set-group-ID\n", kNewText},
      {0444, "read-only for all\n", kNewText},
  };
  const ScopedUmask mask(0077);  // must not affect an existing file
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << c.mode);
    if ((c.mode & 0200) == 0 && geteuid() != 0) continue;  // only root may open it for writing
    WriteFile("kestrova.conf", c.old_text, c.mode);
    const Error result = Replace(Path("kestrova.conf"), c.new_text);
    ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
    EXPECT_EQ(Contents(Path("kestrova.conf")), c.new_text);
    EXPECT_EQ(StatOf(Path("kestrova.conf")).st_mode & 07777, c.mode);
    // No temporary file is left beside it.
    EXPECT_EQ(Names(), std::vector<std::string>{"kestrova.conf"});
  }
}

TEST_P(ReplaceFileTest, RootKeepsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another owner";
  WriteFile("kestrova.conf", "old\n", 0640);
  ASSERT_EQ(chown(Path("kestrova.conf").c_str(), kNobody, kNobody), 0);
  const Error result = Replace(Path("kestrova.conf"), kNewText);
  ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
  const struct stat st = StatOf(Path("kestrova.conf"));
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Contents(Path("kestrova.conf")), kNewText);
}

TEST_P(ReplaceFileTest, SymbolicLinksAreFollowedAndStayLinks) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("etc").c_str(), 0755), 0);
  WriteFile("real/kestrova.conf", "old\n", 0600);
  struct {
    const char* link;
    const char* target;
    const char* file;  // the file that must receive the text
  } cases[] = {
      {"etc/relative", "../real/kestrova.conf", "real/kestrova.conf"},
      {"etc/chain", "relative", "real/kestrova.conf"},
      {"etc/dangling", "../real/created.conf", "real/created.conf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(symlink(c.target, Path(c.link).c_str()), 0);
    const std::string text = std::string("through ") + c.link + "\n";
    const Error result = Replace(Path(c.link), text);
    ASSERT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
    EXPECT_TRUE(S_ISLNK(LstatOf(Path(c.link)).st_mode));
    EXPECT_EQ(Contents(Path(c.file)), text);
  }
  EXPECT_EQ(StatOf(Path("real/kestrova.conf")).st_mode & 07777, 0600u);
  EXPECT_EQ(Names(Path("real")), (std::vector<std::string>{"created.conf", "kestrova.conf"}));
}

TEST_P(ReplaceFileTest, DevNullIsWrittenInPlace) {
  const Error result = Replace("/dev/null", kNewText);
  EXPECT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
  EXPECT_TRUE(S_ISCHR(LstatOf("/dev/null").st_mode));
}

TEST_P(ReplaceFileTest, PipeIsWrittenInPlace) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  // More than a pipe holds, so the write must wait for the reader and go on.
  std::string text;
  for (int i = 0; i < 300000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  const pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    // Reads until every writer has closed, then says whether all arrived.
    const int fd = open(Path("fifo").c_str(), O_RDONLY);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    _exit(got == text ? 0 : 1);
  }
  const Error result = Replace(Path("fifo"), text);
  EXPECT_EQ(OutcomeOf(result), Outcome::kOk) << result.message();
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader did not get the whole text";
  EXPECT_TRUE(S_ISFIFO(LstatOf(Path("fifo")).st_mode));
}

TEST_P(ReplaceFileTest, OpenErrorsReadAsAPlainOpen) {
  ASSERT_EQ(mkdir(Path("subdir").c_str(), 0755), 0);
  ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
  struct {
    std::string path;
    std::string want;
  } cases[] = {
      {Path("missing/kestrova.conf"),
       "open " + Path("missing/kestrova.conf") + ": no such file or directory"},
      {Path("subdir"), "open " + Path("subdir") + ": is a directory"},
      {Path("loop"), "open " + Path("loop") + ": too many levels of symbolic links"},
      {std::string("a\0b", 3), std::string("open a\0b: invalid argument", 26)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Error result = Replace(c.path, kNewText);
    EXPECT_EQ(OutcomeOf(result), Outcome::kOpenFailed);
    EXPECT_EQ(result.message(), c.want);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"loop", "subdir"}));
}

TEST_P(ReplaceFileTest, PermissionDeniedAsAnotherUser) {
  // As user 65534 (or the non-root user running the test): a file without
  // write permission, and a new file in a directory without write permission.
  WriteFile("readonly.conf", "old\n", 0444);
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0555), 0);
  const testing::ChildResult child = RunInChild(
      [&] {
        const Error a = Replace(Path("readonly.conf"), kNewText);
        const Error b = Replace(Path("locked/kestrova.conf"), kNewText);
        return std::to_string(static_cast<int>(OutcomeOf(a))) + " " + a.message() + "\n" +
               std::to_string(static_cast<int>(OutcomeOf(b))) + " " + b.message();
      },
      /*as_nobody=*/true);
  ASSERT_TRUE(child.ran);
  const std::string failed = std::to_string(static_cast<int>(Outcome::kOpenFailed));
  EXPECT_EQ(child.report, failed + " open " + Path("readonly.conf") + ": permission denied\n" + failed +
                              " open " + Path("locked/kestrova.conf") + ": permission denied");
  EXPECT_EQ(Contents(Path("readonly.conf")), "old\n");
  EXPECT_TRUE(Names(Path("locked")).empty());
}

TEST_P(ReplaceFileTest, WritableFileInReadOnlyDirectoryIsWrittenInPlace) {
  ASSERT_EQ(mkdir(Path("etc").c_str(), 0755), 0);
  WriteFile("etc/kestrova.conf", "a longer old content than the new one\n", 0640);
  GiveToNobody({"etc", "etc/kestrova.conf"});
  ASSERT_EQ(chmod(Path("etc").c_str(), 0555), 0);
  const ino_t inode = StatOf(Path("etc/kestrova.conf")).st_ino;
  const testing::ChildResult child = RunInChild(
      [&] {
        const Error r = Replace(Path("etc/kestrova.conf"), kNewText);
        return std::to_string(static_cast<int>(OutcomeOf(r))) + r.message();
      },
      /*as_nobody=*/true);
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, std::to_string(static_cast<int>(Outcome::kOk)));
  EXPECT_EQ(Contents(Path("etc/kestrova.conf")), kNewText);
  EXPECT_EQ(StatOf(Path("etc/kestrova.conf")).st_ino, inode);
  EXPECT_EQ(StatOf(Path("etc/kestrova.conf")).st_mode & 07777, 0640u);
  EXPECT_EQ(Names(Path("etc")), std::vector<std::string>{"kestrova.conf"});
}

// Runs a replacement in a child whose file-size limit is below the new text's
// size, so every write past the limit fails with "file too large".
testing::ChildResult ReplaceWithSizeLimit(const std::string& path, const std::string& text, rlim_t limit,
                                          bool as_nobody, detail::TemporaryFiles temporaries) {
  return RunInChild(
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return std::string("setrlimit failed");
        const Error r = detail::ReplaceFileContents(path, text, temporaries);
        return std::to_string(static_cast<int>(OutcomeOf(r))) + " " + r.message();
      },
      as_nobody);
}

TEST_P(ReplaceFileTest, FailedWriteLeavesOldFileByteForByte) {
  std::string old_text = "ipaddr: 192.168.1.1\n";
  old_text.push_back('\0');
  old_text += "netmask: 255.255.255.0\n";
  std::string new_text;
  for (int i = 0; i < 10000; ++i) new_text += "line\n";
  WriteFile("kestrova.conf", old_text, 0600);
  const testing::ChildResult child =
      ReplaceWithSizeLimit(Path("kestrova.conf"), new_text, 4096, false, GetParam());
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, std::to_string(static_cast<int>(Outcome::kWriteFailed)) + " write " +
                              Path("kestrova.conf") + ": file too large");
  EXPECT_EQ(Contents(Path("kestrova.conf")), old_text);
  EXPECT_EQ(StatOf(Path("kestrova.conf")).st_mode & 07777, 0600u);
  EXPECT_EQ(Names(), std::vector<std::string>{"kestrova.conf"});
}

TEST_P(ReplaceFileTest, FailedWriteOfNewFileLeavesNoFile) {
  const testing::ChildResult child =
      ReplaceWithSizeLimit(Path("kestrova.conf"), std::string(8192, 'x'), 1024, false, GetParam());
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, std::to_string(static_cast<int>(Outcome::kWriteFailed)) + " write " +
                              Path("kestrova.conf") + ": file too large");
  EXPECT_TRUE(Names().empty());
}

TEST_P(ReplaceFileTest, FailedInPlaceWriteIsReported) {
  ASSERT_EQ(mkdir(Path("etc").c_str(), 0755), 0);
  WriteFile("etc/kestrova.conf", "old\n", 0644);
  GiveToNobody({"etc", "etc/kestrova.conf"});
  ASSERT_EQ(chmod(Path("etc").c_str(), 0555), 0);
  const testing::ChildResult child =
      ReplaceWithSizeLimit(Path("etc/kestrova.conf"), std::string(8192, 'x'), 1024, true, GetParam());
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, std::to_string(static_cast<int>(Outcome::kWriteFailed)) + " write " +
                              Path("etc/kestrova.conf") + ": file too large");
  // Refused before anything was overwritten.
  EXPECT_EQ(Contents(Path("etc/kestrova.conf")), "old\n");
}

// A file with another file mounted over it cannot be renamed over; it is
// written in place instead. Runs in a child with a private mount namespace.
TEST_P(ReplaceFileTest, MountedOverFileIsWrittenInPlace) {
  WriteFile("kestrova.conf", "under the mount\n", 0644);
  WriteFile("source.conf", "old\n", 0644);
  const testing::ChildResult child = RunInChild(
      [&]() -> std::string {
        if (std::string skip = testing::EnterPrivateMounts(); !skip.empty()) return skip;
        if (mount(Path("source.conf").c_str(), Path("kestrova.conf").c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
          return std::string("skip needs to bind-mount a file (root, or CAP_SYS_ADMIN): ") + platform::SystemErrorText(errno);
        }
        const Error r = Replace(Path("kestrova.conf"), kNewText);
        return std::to_string(static_cast<int>(OutcomeOf(r))) + r.message();
      },
      /*as_nobody=*/false);
  ASSERT_TRUE(child.ran);
  if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << testing::SkipReason(child.report);
  EXPECT_EQ(child.report, std::to_string(static_cast<int>(Outcome::kOk)));
  EXPECT_EQ(Contents(Path("source.conf")), kNewText);
  EXPECT_EQ(Contents(Path("kestrova.conf")), "under the mount\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"kestrova.conf", "source.conf"}));
}

// Without root's privilege an unnamed temporary file is linked in another way
// (through /proc/self/fd); creating and replacing must work the same.

INSTANTIATE_TEST_SUITE_P(Temporaries, ReplaceFileTest, kTemporaryKinds, TemporaryKindName);

// Whose lock holds a writer, and for how long.
using LockWaitTest = testing::ReachableDirTest;

// A user who may only read the file holds a read lock on it: the writer
// waits for the bound, then gives up with the holder named where the lock
// tells it, and the file stays as it was.
TEST_F(LockWaitTest, AReadersLockHoldsTheWriterForTheBoundOnlyAndNamesItsHolder) {
  struct {
    const char* label;
    testing::LockKind kind;
    bool names_pid;
  } cases[] = {
      {"a POSIX read lock (lockf, F_SETLK)", testing::LockKind::kPosixRead, true},
      {"an open-file-description read lock", testing::LockKind::kOfdRead, false},
  };
  const std::string path = Path("kestrova.conf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("kestrova.conf", "old\n", 0644);
    const testing::HeldLock lock(path, c.kind);
    ASSERT_TRUE(lock.held());
    const Error r = ReplaceFileContents(path, kNewText);
    EXPECT_EQ(OutcomeOf(r), Outcome::kWriteFailed);
    const std::string holder = c.names_pid ? "process " + std::to_string(lock.pid()) : "another process";
    EXPECT_EQ(r.message(), "lock " + path + ": held by " + holder + " for 10 s; nothing was written");
    EXPECT_EQ(Contents(path), "old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"kestrova.conf"});
  }
}

int alarms_caught = 0;
void CatchAlarm(int) { ++alarms_caught; }

// A signal that the caller catches ends the wait, even with SA_RESTART, as
// it ends the caller's own sleep; the caller's disposition is left alone.
TEST_F(LockWaitTest, ACaughtSignalEndsTheWait) {
  const std::string path = Path("kestrova.conf");
  WriteFile("kestrova.conf", "old\n", 0644);
  const testing::HeldLock lock(path, testing::LockKind::kPosixRead);
  ASSERT_TRUE(lock.held());
  struct sigaction catcher {};
  catcher.sa_handler = CatchAlarm;
  catcher.sa_flags = SA_RESTART;
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &catcher, &old), 0);
  alarms_caught = 0;
  alarm(1);
  const Error r = ReplaceFileContents(path, kNewText);
  alarm(0);
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGALRM, &old, &after), 0);
  EXPECT_EQ(alarms_caught, 1);
  EXPECT_EQ(after.sa_handler, &CatchAlarm);
  EXPECT_EQ(OutcomeOf(r), Outcome::kWriteFailed);
  EXPECT_EQ(r.message(), "lock " + path + ": interrupted system call");
  EXPECT_EQ(Contents(path), "old\n");
}

// A FIFO that nobody reads, and a record larger than a pipe holds: the open
// does not wait for a reader, and the write gives up after WriteAll's bound
// instead of hanging the writer.
TEST_F(LockWaitTest, AFifoThatNobodyReadsDoesNotHoldTheWriter) {
  const std::string path = Path("kestrova.conf");
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  const std::string record(1 << 20, 'x');
  const Error r = ReplaceFileContents(path, record);
  EXPECT_EQ(OutcomeOf(r), Outcome::kWriteFailed);
  EXPECT_EQ(r.message(), "write " + path + ": resource temporarily unavailable");
  EXPECT_TRUE(S_ISFIFO(LstatOf(path).st_mode));
}

// A daemon without a controlling terminal writes through a link to a
// terminal (a pty made here): the bytes reach the terminal, and the daemon
// still has no controlling terminal afterwards.
TEST_F(LockWaitTest, ALinkToATerminalNeverMakesItTheControllingOne) {
  const testing::ChildResult child = RunInChild(
      [&]() -> std::string {
        if (setsid() < 0) return "setsid failed";
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) return std::string("skip no pty: ") + platform::SystemErrorText(errno);
        if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname(master) == nullptr)
          return "skip pty setup";
        const std::string terminal = ptsname(master);
        if (symlink(terminal.c_str(), Path("kestrova.conf").c_str()) != 0) return "symlink failed";
        const Error r = ReplaceFileContents(Path("kestrova.conf"), "port: 1\n");
        std::string report = std::to_string(static_cast<int>(OutcomeOf(r))) + r.message() + "\n";
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        report += tty < 0 && errno == ENXIO ? "no controlling terminal\n" : "a controlling terminal\n";
        char buf[64] = {};
        const ssize_t n = read(master, buf, sizeof buf - 1);
        report += n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "nothing arrived";
        return report;
      },
      /*as_nobody=*/false);
  ASSERT_TRUE(child.ran) << child.report;
  if (child.report.rfind("skip", 0) == 0) GTEST_SKIP() << child.report;
  // The terminal turns "\n" into "\r\n" on its way out.
  EXPECT_EQ(child.report, "0\nno controlling terminal\nport: 1\r\n");
}

}  // namespace
}  // namespace platform::file::replace_test
