#include "internal/pkg/buildconfig/defaults.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "internal/pkg/kslog/kslog.hpp"

namespace buildconfig {
namespace {

// Starts the log and the settings, gives sysconfdir a value of the test's own
// (so that the build's SYSCONFDIR plays no part) and points the log's output
// at a pipe.
class SysconfdirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kslog::Init();
    Init();
    saved_ = sysconfdir;
    sysconfdir = "/opt/site/etc";
    ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
    kslog::logOut = fds_[1];
    kslog::logErr = fds_[1];
  }
  void TearDown() override {
    kslog::logLevel = kslog::INFO;
    kslog::logOut = STDOUT_FILENO;
    kslog::logErr = STDERR_FILENO;
    sysconfdir = saved_;
    close(fds_[0]);
    close(fds_[1]);
  }
  std::string Logged() {
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) got.append(buf, std::size_t(n));
    return got;
  }
  int fds_[2] = {-1, -1};
  std::string_view saved_;
};

TEST_F(SysconfdirTest, SilentAtInfo) {
  EXPECT_EQ(SYSCONFDIR(), "/opt/site/etc");
  EXPECT_EQ(Logged(), "");
}

TEST_F(SysconfdirTest, DebugLineOnEveryCallWithTheCurrentValue) {
  kslog::logLevel = kslog::DEBUG;
  EXPECT_EQ(SYSCONFDIR(), "/opt/site/etc");
  EXPECT_EQ(Logged(), "DEBUG  : SYSCONFDIR = '/opt/site/etc'\n");
  EXPECT_EQ(SYSCONFDIR(), "/opt/site/etc");
  EXPECT_EQ(Logged(), "DEBUG  : SYSCONFDIR = '/opt/site/etc'\n");
  // Read afresh: no checking or normalisation of the value.
  sysconfdir = "relative/etc/";
  EXPECT_EQ(SYSCONFDIR(), "relative/etc/");
  EXPECT_EQ(Logged(), "DEBUG  : SYSCONFDIR = 'relative/etc/'\n");
}

}  // namespace
}  // namespace buildconfig
