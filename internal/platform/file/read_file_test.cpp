#include "internal/platform/file/read_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "internal/platform/file/c_path.hpp"
#include "internal/platform/file/testing/file_test_support.hpp"
#include "internal/platform/file/replace_file.hpp"

namespace platform::file {
namespace {

class ReadWholeFileTest : public testing::ReachableDirTest {
 protected:
  // Reads a sparse file of `size` bytes (bound 1 GiB) in a child that may map
  // only `room` bytes more than it already has. Returns the read's failed
  // step, error number and the size of the text, then "zeros" when the text
  // is all zero bytes; or what kept the child from reading.
  std::string ReadSparseFileWithRoomFor(std::size_t size, rlim_t room) const;
};

// Larger than every file of these tests.
constexpr std::size_t kBound = std::size_t{64} << 20;

// The cases take both ways through the reader: the empty file has size 0 and goes straight to the
// piecewise read, while the others are read into a buffer of their size plus one byte, where the
// spare byte shows whether the file has grown.
TEST_F(ReadWholeFileTest, ReadsEveryByte) {
  std::string big;
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values before it repeats.
  // The odd 123 bytes keep the length, 1048699, off a multiple of 64 KiB.
  for (int i = 0; i < (1 << 20) + 123; ++i) big.push_back(static_cast<char>(i * 7 % 256));
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"short", "ipaddr: 10.0.0.1\n"},
      {"with NUL bytes", std::string("a\0b\0", 4)},
      {"larger than one read", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("f", c.bytes);
    const ReadResult result = ReadWholeFile(Path("f"), kBound);
    EXPECT_TRUE(result.err.ok()) << result.err.message();
    EXPECT_EQ(result.data, c.bytes);
  }
}

// Files under /proc give st_size 0 although they hold text, so the read must go on until read(2)
// returns 0 instead of taking the size for the length.
TEST_F(ReadWholeFileTest, ReadsFilesThatReportNoSize) {
  const ReadResult result = ReadWholeFile("/proc/self/status", kBound);
  EXPECT_TRUE(result.err.ok()) << result.err.message();
  EXPECT_NE(result.data.find("Pid:"), std::string::npos);
}

TEST_F(ReadWholeFileTest, FollowsSymbolicLinks) {
  WriteFile("real", "content");
  // The link's target is relative and so resolves from the directory that holds the link, not from
  // the working directory of the test.
  ASSERT_EQ(symlink("real", Path("link").c_str()), 0);
  EXPECT_EQ(ReadWholeFile(Path("link"), kBound).data, "content");
}

// A directory opens for reading without error and fails only at read(2), hence "read" in its text.
// The text with the NUL needs its length spelled out: 5 for "open ", 3 for the path, 2 for ": "
// and 16 for the reason make 26.
TEST_F(ReadWholeFileTest, Errors) {
  ASSERT_EQ(mkdir(Path("subdir").c_str(), 0755), 0);
  struct {
    std::string path;
    std::string want;
  } cases[] = {
      {Path("missing"), "open " + Path("missing") + ": no such file or directory"},
      {Path("missing/kestrova.conf"),
       "open " + Path("missing/kestrova.conf") + ": no such file or directory"},
      {Path("subdir"), "read " + Path("subdir") + ": is a directory"},
      {std::string("a\0b", 3), std::string("open a\0b: invalid argument", 26)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ReadResult result = ReadWholeFile(c.path, kBound);
    EXPECT_EQ(result.err.message(), c.want);
    EXPECT_EQ(result.data, "");
  }
}

TEST_F(ReadWholeFileTest, ErrorNamesTheFailedStepAndItsNumber) {
  ASSERT_EQ(mkdir(Path("subdir").c_str(), 0755), 0);
  WriteFile("f", "ipaddr: 10.0.0.1\n");
  struct {
    std::string path;
    std::string_view step;
    int errnum;
    std::string data;
  } cases[] = {
      {Path("f"), "", 0, "ipaddr: 10.0.0.1\n"},     {Path("missing"), "open", ENOENT, ""},
      {Path("f/below"), "open", ENOTDIR, ""},       {Path("subdir"), "read", EISDIR, ""},
      {std::string("a\0b", 3), "open", EINVAL, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ReadResult result = ReadWholeFile(c.path, kBound);
    EXPECT_EQ(result.err.ok(), c.errnum == 0);
    EXPECT_EQ(result.err.step(), c.step);
    EXPECT_EQ(result.err.errnum(), c.errnum);
    EXPECT_EQ(result.data, c.data);
    // The message is worded from exactly these two values.
    EXPECT_EQ(result.err.message(),
              c.errnum == 0 ? "" : std::string(c.step) + " " + c.path + ": " + SystemErrorText(c.errnum));
  }
}

// Descriptors that a case keeps open until the table is done: the writing
// ends of pipes, which make a read find a source that is still open.
class OpenEnds {
 public:
  OpenEnds() = default;
  // A copy would close the same descriptors a second time, by then perhaps reused for something
  // else.
  OpenEnds(const OpenEnds&) = delete;
  OpenEnds& operator=(const OpenEnds&) = delete;
  ~OpenEnds() {
    for (const int fd : fds_) close(fd);
  }
  int Keep(int fd) {
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. A failed open is
    // thus recorded and kept as -1, for which close only returns an error.
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

// A named pipe at `path` with a writer that stays open and has written
// `bytes`; the reader opened to let the writer open is kept as well.
void OpenFifoWithWriter(const std::string& path, const std::string& bytes, OpenEnds& ends) {
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  // The reader has to come first: opening a named pipe for writing with O_NONBLOCK fails with
  // ENXIO while nobody has it open for reading.
  ends.Keep(open(path.c_str(), O_RDONLY | O_NONBLOCK));
  const int writer = ends.Keep(open(path.c_str(), O_WRONLY | O_NONBLOCK));
  // For empty `bytes` the write returns 0, which equals the size, so the pipe is left idle with
  // its writer open.
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A pipe reached through /proc/self/fd, as a link to it would be; its writing
// end stays open and has written `bytes`.
std::string ProcPipeWithWriter(const std::string& bytes, OpenEnds& ends) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The reading end must be open at the write below, as writing to a pipe without a reader raises
  // SIGPIPE.
  ends.Keep(fds[0]);
  ends.Keep(fds[1]);
  EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Opening this path for reading gives a new reading end of the same pipe, although the
  // descriptor named is the writing one. The path also works in a forked child, where /proc/self
  // is the child and the inherited descriptors keep their numbers.
  return "/proc/self/fd/" + std::to_string(fds[1]);
}

TEST_F(ReadWholeFileTest, SourcesOtherThanRegularFilesAreReadAsFarAsTheyHaveBytesReady) {
  // Must outlive the child's reads: once the last writer is closed, an empty pipe reports its end
  // (read returns 0) and no longer EAGAIN, and the cases that expect "unavailable" would see
  // success.
  OpenEnds ends;
  ASSERT_EQ(mkfifo(Path("no-writer").c_str(), 0644), 0);
  OpenFifoWithWriter(Path("idle-writer"), "", ends);
  OpenFifoWithWriter(Path("writer-mid-text"), "ipaddr: 10.0", ends);
  const std::string idle_pipe = ProcPipeWithWriter("", ends);
  const std::string pipe_with_bytes = ProcPipeWithWriter("netmask: 255", ends);
  const std::string unavailable = ": resource temporarily unavailable";
  struct {
    const char* label;
    std::string path;
    std::string data;
    std::string err;
  } cases[] = {
      {"named pipe without a writer", Path("no-writer"), "", ""},
      {"/dev/null", "/dev/null", "", ""},
      {"named pipe whose writer sends nothing", Path("idle-writer"), "",
       "read " + Path("idle-writer") + unavailable},
      {"named pipe whose writer is mid-text", Path("writer-mid-text"), "ipaddr: 10.0",
       "read " + Path("writer-mid-text") + unavailable},
      {"idle pipe through /proc/self/fd", idle_pipe, "", "read " + idle_pipe + unavailable},
      {"pipe through /proc/self/fd with bytes ready", pipe_with_bytes, "netmask: 255",
       "read " + pipe_with_bytes + unavailable},
  };
  // In a child that an alarm ends should a read wait after all, so that
  // such a fault fails the test instead of hanging it.
  const testing::ChildResult child = testing::RunInChild(
      [&] {
        // Set inside the child, so that SIGALRM ends the child alone; `ran` then stays false.
        alarm(60);
        std::string report;
        for (const auto& c : cases) {
          // Each pipe can be read just once, since reading drains it. For "ipaddr: 10.0" the first
          // read takes 12 bytes and the second meets EAGAIN, which keeps them.
          const ReadResult result = ReadWholeFile(c.path, kBound);
          report += std::string(c.label) + ": [" + result.data + "] " + result.err.message() + "\n";
        }
        return report;
      },
      /*as_nobody=*/false);
  ASSERT_TRUE(child.ran) << "a read waited for bytes: " << child.report;
  std::string want;
  for (const auto& c : cases) want += std::string(c.label) + ": [" + c.data + "] " + c.err + "\n";
  EXPECT_EQ(child.report, want);
}

TEST_F(ReadWholeFileTest, FilesLargerThanTheBoundAreRefusedWithTheirSizeAndTheBound) {
  constexpr std::size_t kSmallBound = 1000;
  WriteFile("at-bound", std::string(kSmallBound, 'a'));
  WriteFile("over-bound", std::string(kSmallBound + 1, 'a'));
  WriteFile("sparse", "");
  ASSERT_EQ(truncate(Path("sparse").c_str(), off_t{3} << 30), 0);
  OpenEnds ends;
  OpenFifoWithWriter(Path("fifo"), std::string(kSmallBound + 1, 'f'), ends);
  const std::string limit = "more than the limit of 1000 bytes";
  struct {
    const char* label;
    std::string path;
    std::size_t bound;
    std::string data;
    std::string err;
  } cases[] = {
      {"regular file of exactly the bound", Path("at-bound"), kSmallBound, std::string(kSmallBound, 'a'), ""},
      {"empty file, bound 0", "/dev/null", 0, "", ""},
      {"regular file one byte over", Path("over-bound"), kSmallBound, "",
       "read " + Path("over-bound") + ": file too large: 1001 bytes, " + limit},
      {"sparse file of 3 GiB", Path("sparse"), kSmallBound, "",
       "read " + Path("sparse") + ": file too large: 3221225472 bytes, " + limit},
      {"/dev/zero, without end", "/dev/zero", kSmallBound, "", "read /dev/zero: file too large: " + limit},
      {"/proc file, which reports no size", "/proc/self/maps", 10, "",
       "read /proc/self/maps: file too large: more than the limit of 10 bytes"},
      {"pipe holding one byte more", Path("fifo"), kSmallBound, "",
       "read " + Path("fifo") + ": file too large: " + limit},
  };
  // In a child that an alarm ends, as a read of /dev/zero without a bound
  // would never end.
  const testing::ChildResult child = testing::RunInChild(
      [&] {
        alarm(60);
        std::string report;
        for (const auto& c : cases) {
          const ReadResult status = ReadWholeFile(c.path, c.bound);
          report += std::string(c.label) + ": " + std::to_string(status.err.errnum()) + " [" + status.data +
                    "] " + status.err.message() + "\n";
        }
        return report;
      },
      /*as_nobody=*/false);
  ASSERT_TRUE(child.ran) << child.report;
  std::string want;
  for (const auto& c : cases) {
    want += std::string(c.label) + ": " + std::to_string(c.err.empty() ? 0 : EFBIG) + " [" + c.data + "] " +
            c.err + "\n";
  }
  EXPECT_EQ(child.report, want);
}

std::string ReadWholeFileTest::ReadSparseFileWithRoomFor(std::size_t size, rlim_t room) const {
  WriteFile("big", "");
  if (truncate(Path("big").c_str(), static_cast<off_t>(size)) != 0) return "truncate failed";
  const std::string path = Path("big");
  const testing::ChildResult child = testing::RunInChild(
      [&]() -> std::string {
        std::string maps = ReadWholeFile("/proc/self/statm", 4096).data;
        const rlim_t pages = std::stoull(maps);
        const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
        const rlimit lower{limit, limit};
        if (setrlimit(RLIMIT_AS, &lower) != 0) return "setrlimit failed";
        const ReadResult read = ReadWholeFile(path, std::size_t{1} << 30);
        const bool zeros = !read.data.empty() && read.data.find_first_not_of('\0') == std::string::npos;
        return std::string(read.err.step()) + " " + std::to_string(read.err.errnum()) + " " +
               std::to_string(read.data.size()) + (zeros ? " zeros" : "");
      },
      /*as_nobody=*/false);
  return child.ran ? child.report : "the child did not run";
}

TEST_F(ReadWholeFileTest, MemoryRunningOutIsAReadErrorNotAnException) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
  // 512 MiB, within the bound, with room for only 256 MiB.
  EXPECT_EQ(ReadSparseFileWithRoomFor(std::size_t{512} << 20, rlim_t{256} << 20),
            "read " + std::to_string(ENOMEM) + " 0");
}

TEST_F(ReadWholeFileTest, ARegularFileIsReadIntoTheTextsOwnStorageOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
  // 64 MiB with room for 96 MiB: the text fits, a second buffer of its size
  // beside it does not.
  constexpr std::size_t kSize = std::size_t{64} << 20;
  EXPECT_EQ(ReadSparseFileWithRoomFor(kSize, rlim_t{96} << 20), " 0 " + std::to_string(kSize) + " zeros");
}

TEST(CPathTest, HoldsThePathAndOneNulAtEveryLength) {
  // Around the size of the inline buffer, where the copy moves to the heap.
  for (const std::size_t n : {0u, 1u, 19u, 254u, 255u, 256u, 257u, 5000u}) {
    SCOPED_TRACE(n);
    std::string path(n, 'p');
    // Slashes at every seventh place make a shifted or partly copied path differ from the
    // original, which a run of equal letters would hide.
    for (std::size_t i = 0; i < n; i += 7) path[i] = '/';
    const CPath c(path);
    // strlen stops at the first NUL, so a result of n means that the terminator follows the last
    // byte directly and none comes earlier.
    EXPECT_EQ(std::strlen(c.c_str()), n);
    EXPECT_EQ(std::string(c.c_str()), path);
  }
}

TEST_F(ReadWholeFileTest, ReadsThroughPathsLongerThanTheInlineBuffer) {
  // A path of more than 255 bytes made of "./" steps still names the file.
  WriteFile("f", "content");
  // Path("") ends in a slash, so each "./" added is a step that stays in the directory. From 21
  // characters the loop stops at 301, and the name makes 302.
  std::string path = Path("");
  while (path.size() < 300) path += "./";
  path += "f";
  EXPECT_EQ(ReadWholeFile(path, kBound).data, "content");
}

TEST_F(ReadWholeFileTest, UnreadableFileIsAnOpenError) {
  // Mode 0000 denies the owner too; as root the read runs as user 65534.
  WriteFile("secret", "x", 0000);
  // Only the child gives up root, so the test process can still remove the directory afterwards.
  // The child's memory is its own, which is why the message travels back as the report.
  const testing::ChildResult child = testing::RunInChild(
      [&] { return ReadWholeFile(Path("secret"), kBound).err.message(); }, /*as_nobody=*/true);
  ASSERT_TRUE(child.ran);
  EXPECT_EQ(child.report, "open " + Path("secret") + ": permission denied");
}

// A writer's lock on the file (the file replacement's, or any other
// writer's) makes the read give up as "being written", with no bytes; a
// reader's lock does not; once the writer lets go, the file reads whole.
TEST_F(ReadWholeFileTest, AWritersLockMakesTheReadFailAsBeingWritten) {
  struct {
    const char* label;
    testing::LockKind kind;
    bool being_written;
  } cases[] = {
      {"an open-file-description write lock", testing::LockKind::kOfdWrite, true},
      {"a POSIX write lock", testing::LockKind::kPosixWrite, true},
      {"another reader's read lock", testing::LockKind::kPosixRead, false},
  };
  WriteFile("kestrova.conf", "port: 1234\n");
  const std::string path = Path("kestrova.conf");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    {
      const testing::HeldLock lock(path, c.kind);
      ASSERT_TRUE(lock.held());
      const ReadResult status = ReadWholeFile(path, kBound);
      EXPECT_EQ(status.being_written(), c.being_written);
      if (c.being_written) {
        EXPECT_EQ(status.err.step(), "lock");
        EXPECT_EQ(status.err.errnum(), EAGAIN);
        EXPECT_EQ(status.data, "");
        EXPECT_EQ(status.err.message(), "read " + path + ": the file is being written by another process");
      } else {
        EXPECT_TRUE(status.err.ok()) << status.err.message();
        EXPECT_EQ(status.data, "port: 1234\n");
      }
    }
    EXPECT_EQ(ReadWholeFile(path, kBound).data, "port: 1234\n");
  }
}

// The holder of a file's writer lock reads it through its own descriptor,
// whole from its first byte whatever was read before, and compares it with a
// text without a second copy.
TEST_F(ReadWholeFileTest, TheLockHolderReadsAndComparesThroughItsDescriptor) {
  std::string big;
  for (int i = 0; i < (3 << 16) + 5; ++i) big.push_back(static_cast<char>('a' + i % 26));
  WriteFile("kestrova.conf", big);
  const std::string path = Path("kestrova.conf");
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  for (int round = 0; round < 2; ++round) {
    const ReadResult held = ReadHeldFile(fd, path, kBound);
    EXPECT_TRUE(held.err.ok()) << held.err.message();
    EXPECT_EQ(held.data, big);
  }
  const ReadResult small = ReadHeldFile(fd, path, 100);
  EXPECT_EQ(small.err.message(), "read " + path + ": file too large: " + std::to_string(big.size()) +
                                     " bytes, more than the limit of 100 bytes");
  EXPECT_EQ(small.data, "");

  std::string other_last = big;
  other_last.back() = '!';
  std::string other_at_piece = big;
  other_at_piece[std::size_t{64} << 10] = '!';
  struct {
    const char* label;
    std::string text;
    bool holds;
  } cases[] = {
      {"the same bytes", big, true},
      {"one byte shorter", big.substr(0, big.size() - 1), false},
      {"one byte longer", big + "x", false},
      {"the last byte other", other_last, false},
      {"the first byte of the second piece other", other_at_piece, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(HoldsText(fd, c.text), c.holds);
  }
  ASSERT_EQ(::ftruncate(fd, 0), 0);
  EXPECT_TRUE(HoldsText(fd, ""));
  EXPECT_FALSE(HoldsText(fd, "x"));
  ::close(fd);
}

// A writer rewrites a hard-linked file in place (the way such a file is
// written) again and again while this process reads it 300 times: every read
// yields one whole text or "being written", never a text cut part-way.
TEST_F(ReadWholeFileTest, NoReadDuringAnInPlaceWriteYieldsACutText) {
  const std::string texts[2] = {"port: " + std::string(4 << 20, '1') + "\n",
                                "port: " + std::string(1 << 20, '2') + "\n"};
  const std::string path = Path("kestrova.conf");
  WriteFile("kestrova.conf", texts[0]);
  ASSERT_EQ(link(path.c_str(), Path("second.conf").c_str()), 0);
  int stop[2];
  ASSERT_EQ(pipe2(stop, O_CLOEXEC), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(stop[1]);
    if (fcntl(stop[0], F_SETFL, O_NONBLOCK) != 0) _exit(2);
    char c;
    // Until the reader is done (its end closed), and bounded should it never be.
    for (int round = 0; round < 100000 && read(stop[0], &c, 1) < 0; ++round) {
      if (!ReplaceFileContents(path, texts[round % 2]).ok()) _exit(1);
    }
    _exit(0);
  }
  close(stop[0]);
  int whole = 0;
  int busy = 0;
  int cut = 0;
  for (int i = 0; i < 300; ++i) {
    const ReadResult read = ReadWholeFile(path, kBound);
    if (read.being_written()) {
      ++busy;
    } else if (read.err.ok() && (read.data == texts[0] || read.data == texts[1])) {
      ++whole;
    } else {
      ++cut;
    }
  }
  close(stop[1]);
  int status = -1;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(cut, 0) << "reads that yielded a cut text, beside " << whole << " whole and " << busy << " busy";
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
}

}  // namespace
}  // namespace platform::file
