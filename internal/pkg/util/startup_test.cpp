// The limiter before and after start-up. Runs in a process of its own:
// nothing may call Init() before the first half of this test.
#include <gtest/gtest.h>

#include "internal/pkg/util/util.hpp"

namespace util {
namespace {

TEST(UtilStartupTest, LimiterIsSizedOnceFromTheProcessorCount) {
  EXPECT_EQ(processLimitedReserve, 4);
  EXPECT_EQ(processLimitedMax, 0);
  EXPECT_EQ(processLimitedChan, nullptr);

  Init();

  EXPECT_EQ(processLimitedMax, SlotsForProcessors(ProcessorCount()));
  EXPECT_GE(processLimitedMax, 1);
  ASSERT_NE(processLimitedChan, nullptr);
  EXPECT_EQ(processLimitedChan->capacity(), std::size_t(processLimitedMax));
  EXPECT_EQ(processLimitedChan->size(), 0u);

  // A second start-up neither replaces nor resizes the queue.
  platform::queue::BoundedQueue* first = processLimitedChan;
  ASSERT_TRUE(first->TryPut(1));
  Init();
  EXPECT_EQ(processLimitedChan, first);
  EXPECT_EQ(processLimitedChan->size(), 1u);
  EXPECT_EQ(processLimitedChan->Take(), 1);
}

}  // namespace
}  // namespace util
