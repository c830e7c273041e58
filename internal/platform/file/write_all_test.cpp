#include "internal/platform/file/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "internal/platform/testing/in_poll.hpp"

namespace platform::file {
namespace {

// More than a pipe holds, so the writer waits for the reader on the way.
TEST(WriteAllTest, EveryByteArrivesInOrder) {
  std::string bytes;
  for (int i = 0; i < (1 << 20) + 77; ++i) bytes.push_back(static_cast<char>(i * 13 % 256));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(WriteAll(fds[1], bytes).errnum(), 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, bytes);
}

TEST(WriteAllTest, FailureGivesTheErrorNumber) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  int closed[2];
  ASSERT_EQ(::pipe(closed), 0);
  ::close(closed[0]);
  ::close(closed[1]);
  struct {
    const char* name;
    int fd;
    int want;
  } cases[] = {
      {"device without space", full, ENOSPC},
      {"closed descriptor", closed[1], EBADF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteAll(c.fd, "some text\n").errnum(), c.want);
    EXPECT_EQ(WriteAll(c.fd, "").errnum(), 0) << "an empty text makes no write";
  }
  ::close(full);
}

// A pipe whose writing end is non-blocking and which holds all it can: every
// write to it fails with EAGAIN until its reader takes bytes.
class FullPipe {
 public:
  FullPipe() {
    EXPECT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    EXPECT_EQ(::fcntl(fds_[1], F_SETFL, O_NONBLOCK), 0);
    const std::string filler(4096, 'f');
    for (std::size_t piece = filler.size(); piece > 0; piece /= 2) {
      for (ssize_t n; (n = ::write(fds_[1], filler.data(), piece)) > 0;) filled_ += std::size_t(n);
    }
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;
  ~FullPipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }
  std::size_t filled() const { return filled_; }

 private:
  int fds_[2] = {-1, -1};
  std::size_t filled_ = 0;
};

// True while thread `tid` of this process is in poll(2) or ppoll(2).
bool InPoll(long tid) { return test_support::InPoll("/proc/self/task/" + std::to_string(tid) + "/syscall"); }

// The reader drains the pipe only once the writer is seen waiting in poll,
// and then as the writer refills it: more than a pipe holds, so the writer
// meets a full pipe, and short writes, again on the way.
TEST(WriteAllTest, AFullNonBlockingPipeIsWaitedForUntilItsReaderTakesBytes) {
  FullPipe pipe;
  std::string bytes;
  for (int i = 0; i < (256 << 10) + 33; ++i) bytes.push_back(static_cast<char>(i * 11 % 256));
  std::atomic<long> tid{0};
  std::atomic<bool> done{false};
  int result = -1;
  std::thread writer([&] {
    tid = ::syscall(SYS_gettid);
    result = WriteAll(pipe.writer(), bytes).errnum();
    done = true;
  });
  bool waited = false;
  while (!done && !waited) {
    waited = tid != 0 && InPoll(tid);
    if (!waited) ::usleep(1000);
  }
  EXPECT_TRUE(waited) << "the write ended on the full pipe without waiting, with " << result;
  std::string got;
  const std::size_t want = pipe.filled() + bytes.size();
  char buf[4096];
  while (got.size() < want) {
    pollfd p{pipe.reader(), POLLIN, 0};
    if (::poll(&p, 1, 100) == 0) {
      if (done) break;
      continue;
    }
    const ssize_t n = ::read(pipe.reader(), buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  writer.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(got.size(), want);
  EXPECT_TRUE(got.substr(pipe.filled()) == bytes) << "the bytes arrived out of order or in part";
}

// Runs WriteAll(fd, bytes) in a thread; true when that thread was seen
// waiting in poll before the write ended. Its result goes to `result`. Once
// it is seen waiting, a `drain` descriptor other than -1 is read from, so
// that the write can end.
bool WaitsInPoll(int fd, std::string_view bytes, int& result, int drain = -1) {
  std::atomic<long> tid{0};
  std::atomic<bool> done{false};
  std::thread writer([&] {
    tid = ::syscall(SYS_gettid);
    result = WriteAll(fd, bytes).errnum();
    done = true;
  });
  bool waited = false;
  while (!done && !waited) {
    waited = tid != 0 && InPoll(tid);
    if (!waited) ::usleep(1000);
  }
  if (waited && drain >= 0) {
    char buf[4096];
    (void)!::read(drain, buf, sizeof buf);
  }
  writer.join();
  return waited;
}

// A reader that never takes a byte does not hold the writer forever: after
// kWritableWaitMilliseconds the write gives up with EAGAIN, leaving the pipe
// as it was. The bound is the run's, not each write's: later writes to the
// same pipe (the log's next lines, the list) give up at once, without a
// wait of their own, through this descriptor or another one of the pipe.
TEST(WriteAllTest, APipeThatIsNeverDrainedEndsTheWaitWithEagain) {
  FullPipe pipe;
  int first = 0;
  EXPECT_TRUE(WaitsInPoll(pipe.writer(), "WARN   : a line\n", first));
  EXPECT_EQ(first, EAGAIN);
  const int again = ::fcntl(pipe.writer(), F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(again, 0);
  for (const int fd : {pipe.writer(), again, pipe.writer()}) {
    int later = 0;
    EXPECT_FALSE(WaitsInPoll(fd, "WARN   : another line\n", later)) << "a later write waited again";
    EXPECT_EQ(later, EAGAIN);
  }
  ::close(again);
  int queued = 0;
  ASSERT_EQ(::ioctl(pipe.reader(), FIONREAD, &queued), 0);
  EXPECT_EQ(static_cast<std::size_t>(queued), pipe.filled());
  // Another full pipe has a wait of its own.
  FullPipe other;
  int result = -1;
  EXPECT_TRUE(WaitsInPoll(other.writer(), "x", result, other.reader()));
  EXPECT_EQ(result, 0);
}

// The in-place rewrite of a file overwrites from its start whatever the
// descriptor's position, and leaves that position where it was.
TEST(WriteAllTest, AtAnOffsetOverwritesThereAndKeepsThePosition) {
  char name[] = "/tmp/write_all_test.XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  ASSERT_EQ(WriteAll(fd, "old old old").errnum(), 0);
  EXPECT_EQ(WriteAllAt(fd, "NEW", 4).errnum(), 0);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 11);
  EXPECT_EQ(WriteAllAt(fd, "x", -1).errnum(), EINVAL);
  char got[16] = {};
  ASSERT_EQ(::pread(fd, got, sizeof got, 0), 11);
  EXPECT_STREQ(got, "old NEW old");
  ::close(fd);
}

}  // namespace
}  // namespace platform::file
