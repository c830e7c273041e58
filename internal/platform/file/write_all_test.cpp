#include "internal/platform/file/write_all.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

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
  EXPECT_EQ(WriteAll(fds[1], bytes), 0);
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
    EXPECT_EQ(WriteAll(c.fd, "some text\n"), c.want);
    EXPECT_EQ(WriteAll(c.fd, ""), 0) << "an empty text makes no write";
  }
  ::close(full);
}

// The in-place rewrite of a file overwrites from its start whatever the
// descriptor's position, and leaves that position where it was.
TEST(WriteAllTest, AtAnOffsetOverwritesThereAndKeepsThePosition) {
  char name[] = "/tmp/write_all_test.XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  ASSERT_EQ(WriteAll(fd, "old old old"), 0);
  EXPECT_EQ(WriteAllAt(fd, "NEW", 4), 0);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 11);
  EXPECT_EQ(WriteAllAt(fd, "x", -1), EINVAL);
  char got[16] = {};
  ASSERT_EQ(::pread(fd, got, sizeof got, 0), 11);
  EXPECT_STREQ(got, "old NEW old");
  ::close(fd);
}

}  // namespace
}  // namespace platform::file
