#include "internal/pkg/util/util.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "internal/pkg/kslog/kslog.hpp"
#include "internal/pkg/kslog/testing/log_capture.hpp"
#include "internal/platform/testing/temp_dir.hpp"

namespace util {
namespace {

namespace fs = std::filesystem;

// A fresh directory (searchable by every user, so an unprivileged child can
// reach it) with a file, a directory and links of every kind.
class IsFileTest : public test_support::TempDirTest {
 protected:
  void SetUp() override {
    kslog::Init();
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    Write(Path("file"));
    fs::create_directory(Path("dir"));
    fs::create_symlink(Path("file"), Path("link-to-file"));
    // The link text is relative here, so it resolves against the directory holding the link and
    // not the working directory; the other links hold the full path.
    fs::create_symlink("dir", Path("link-to-dir"));
    fs::create_symlink(Path("missing"), Path("broken-link"));
    ASSERT_EQ(mkfifo((Path("fifo")).c_str(), 0644), 0);
    // Stays searchable until one test takes the permission away, since the file inside has to be
    // created first.
    fs::create_directory(Path("locked"));
    Write(Path("locked/file"));
  }
  // The level is a global that outlives the fixture, so a test that raised it to DEBUG would
  // otherwise change what later tests log.
  void TearDown() override { kslog::logLevel = kslog::INFO; }
  static void Write(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x\n", 2), 2);
    close(fd);
  }

  // `name` in the directory, reached through enough "./" steps to make the
  // path longer than 255 bytes.
  std::string LongWayTo(const std::string& name) const {
    // Each "./" step adds two bytes without leaving the directory. At 300 bytes or more the text
    // no longer fits the 256-byte buffer in CPath, so IsFile goes through the heap copy.
    std::string path = Path("");
    while (path.size() < 300) path += "./";
    return path + name;
  }
};

TEST_F(IsFileTest, ExistingNonDirectoriesOnly) {
  struct {
    const char* label;
    std::string path;
    bool want;
  } cases[] = {
      {"regular file", Path("file"), true},
      {"directory", Path("dir"), false},
      {"directory with trailing slash", Path("dir/"), false},
      {"symbolic link to a file", Path("link-to-file"), true},
      {"symbolic link to a directory", Path("link-to-dir"), false},
      {"broken symbolic link", Path("broken-link"), false},
      {"named pipe, not opened", Path("fifo"), true},
      {"character device", "/dev/null", true},
      {"missing", Path("missing"), false},
      {"file used as a directory", Path("file/x"), false},
      {"empty path", "", false},
      {"name too long", Path("") + std::string(PATH_MAX + 10, 'a'), false},
      {"file behind a path longer than 255 bytes", LongWayTo("file"), true},
      {"directory behind a path longer than 255 bytes", LongWayTo("dir"), false},
      {"NUL byte inside", std::string(Path("file")) + std::string(1, '\0') + "x", false},
      {"root directory", "/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(IsFile(c.path), c.want);
  }
}

TEST_F(IsFileTest, RelativePathIsTakenAgainstTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  // The answers are stored and checked only after the way back: the working directory belongs to
  // the whole process, and later tests would inherit the change.
  const bool file = IsFile("file");
  const bool dir = IsFile("dir");
  const bool nested = IsFile("./dir/../file");
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_TRUE(file);
  EXPECT_FALSE(dir);
  EXPECT_TRUE(nested);
}

TEST_F(IsFileTest, LogsItsDebugLineOnEveryCall) {
  test_support::LogCapture log;
  (void)IsFile(Path("file"));
  EXPECT_EQ(log.Out(), "") << "nothing at the default level INFO";

  kslog::logLevel = kslog::DEBUG;
  for (const std::string& path : {Path("file"), Path("missing"), std::string()}) {
    SCOPED_TRACE(path);
    (void)IsFile(path);
    // An exact match in each round means one line per call, whatever the answer: the missing and
    // the empty path return false but are logged first.
    EXPECT_EQ(log.Out(), "DEBUG  : Checking if path exists as a file: " + path + "\n");
  }
}

TEST_F(IsFileTest, FileInADirectoryThatMayNotBeSearched) {
  if (geteuid() != 0) {
    // Without search permission on the directory, stat on the file inside fails, and IsFile turns
    // that failure into false.
    ASSERT_EQ(chmod((Path("locked")).c_str(), 0), 0);
    EXPECT_FALSE(IsFile(Path("locked/file")));
    EXPECT_TRUE(IsFile(Path("file")));
    return;
  }
  // Root may search any directory, so the check runs in a child that gives
  // up root for the unprivileged user 65534.
  ASSERT_EQ(chmod((Path("locked")).c_str(), 0700), 0);
  const std::string locked = Path("locked/file");
  const std::string open_file = Path("file");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Groups and gid go before the uid: once the process is no longer root it may not change them.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    if (!IsFile(open_file)) _exit(11);  // the path up to the locked directory is reachable
    // The child reports through its exit status, as an expectation failing there would not reach
    // the parent: 0 is the wanted answer, 1 a wrong true, and 10 and 11 mean the check could not
    // be made.
    _exit(IsFile(locked) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "cannot switch to uid and gid 65534";
  if (WEXITSTATUS(status) == 11) GTEST_SKIP() << "uid 65534 cannot reach " << dir_.path();
  EXPECT_EQ(WEXITSTATUS(status), 0) << "IsFile was true for a file in a directory the user may not search";
  EXPECT_TRUE(IsFile(locked)) << "root itself still sees the file";
}

TEST(UtilTest, MaxInt) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct {
    // The pairs with both limits would catch a comparison done by subtraction, which overflows for
    // them.
    std::int64_t a, b, want;
  } cases[] = {{1, 2, 2}, {2, 1, 2}, {-5, -5, -5}, {-1, 0, 0}, {kMin, kMax, kMax}, {kMax, kMin, kMax}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
    EXPECT_EQ(MaxInt(c.a, c.b), c.want);
  }
}

TEST(UtilTest, SlotsForProcessorCounts) {
  struct {
    // Four processors are held back, so 6 gives 2, while 5 and fewer end at the floor of 1. The
    // smallest integer is first raised to 0, then gives -4 and finally 1.
    std::int64_t processors, slots;
  } cases[] = {
      {1, 1},
      {2, 1},
      {3, 1},
      {4, 1},
      {5, 1},
      {6, 2},
      {8, 4},
      {64, 60},
      {0, 1},
      {-3, 1},
      {std::numeric_limits<std::int64_t>::min(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.processors);
    EXPECT_EQ(SlotsForProcessors(c.processors), c.slots);
  }
}

TEST(UtilTest, ProcessorCountFollowsTheAffinitySet) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  const int available = CPU_COUNT(&all);
  EXPECT_EQ(ProcessorCount(), available);

  std::vector<int> cpus;
  // Takes the first two processors this thread may use, since others could be refused. With a
  // single one the loop below runs only for a count of 1.
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c) {
    if (CPU_ISSET(c, &all)) cpus.push_back(c);
  }
  // The affinity set is per thread: narrow it in a thread of our own.
  for (std::size_t want = 1; want <= cpus.size(); ++want) {
    SCOPED_TRACE(want);
    int set_result = -1;
    std::int64_t counted = 0;
    // The thread only stores its results; they are read after join(), which makes the access to
    // these locals well ordered and keeps the skip in the test's own function.
    std::thread t([&] {
      cpu_set_t narrow;
      CPU_ZERO(&narrow);
      for (std::size_t i = 0; i < want; ++i) CPU_SET(cpus[i], &narrow);
      set_result = sched_setaffinity(0, sizeof narrow, &narrow);
      counted = ProcessorCount();
    });
    t.join();
    if (set_result != 0) GTEST_SKIP() << "cannot change the affinity set here";
    EXPECT_EQ(counted, std::int64_t(want));
  }
}

}  // namespace
}  // namespace util
