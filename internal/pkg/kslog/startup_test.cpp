// The package's state before and after start-up. Runs in a process of its
// own: nothing may call Init() before the first half of this test.
#include <gtest/gtest.h>
#include <unistd.h>

#include "internal/pkg/kslog/kslog.hpp"

namespace kslog {
namespace {

TEST(KslogStartupTest, StateBeforeAndAfterInit) {
  const std::int64_t* constants[] = {&DEBUG,    &SECDEBUG, &VERBOSE,  &SECVERBOSE, &INFO,    &SECINFO,
                                     &SERV,     &RECV,     &SEND,     &WARN,       &SECWARN, &ERROR,
                                     &SECERROR, &DENIED,   &CRITICAL, &SECCRITICAL};
  const std::int64_t want[] = {10, 11, 15, 16, 20, 21, 25, 26, 27, 30, 31, 40, 41, 42, 50, 51};

  for (const std::int64_t* c : constants) EXPECT_EQ(*c, 0);
  EXPECT_EQ(logLevel, 0);
  EXPECT_EQ(logFormatter, &DefaultFormatter);
  EXPECT_EQ(logOut, -1);
  EXPECT_EQ(logErr, -1);
  ASSERT_EQ(detail::Levels().size(), 1u);
  EXPECT_EQ(detail::Levels().num(0), 0);
  EXPECT_EQ(detail::Levels().name(0), "NOTSET");
  const EffectiveLevel eff = LevelNameEff(40);
  EXPECT_EQ(eff.idx, 0u);
  EXPECT_EQ(eff.eff_level, 0);
  EXPECT_EQ(eff.eff_name, "NOTSET");

  Init();

  for (std::size_t i = 0; i < std::size(constants); ++i) {
    SCOPED_TRACE(want[i]);
    EXPECT_EQ(*constants[i], want[i]);
  }
  EXPECT_EQ(detail::Levels().size(), 17u);
  EXPECT_EQ(logLevel, 20);
  EXPECT_EQ(logFormatter, &DefaultFormatter);
  EXPECT_EQ(logOut, STDOUT_FILENO);
  EXPECT_EQ(logErr, STDERR_FILENO);
}

}  // namespace
}  // namespace kslog
