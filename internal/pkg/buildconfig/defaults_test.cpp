#include "internal/pkg/buildconfig/defaults.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "internal/pkg/kslog/kslog.hpp"
#include "internal/pkg/kslog/testing/log_capture.hpp"

namespace buildconfig {
namespace {

// Starts the log and the settings, gives sysconfdir a value of the test's own
// (so that the build's SYSCONFDIR plays no part) and captures the log.
class SysconfdirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kslog::Init();
    Init();
    saved_ = sysconfdir;
    sysconfdir = "/opt/site/etc";
    log_.emplace();
  }
  void TearDown() override {
    log_.reset();
    kslog::logLevel = kslog::INFO;
    sysconfdir = saved_;
  }
  // What both streams got since the last call.
  std::string Logged() { return log_->Out() + log_->Err(); }

  std::optional<test_support::LogCapture> log_;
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
