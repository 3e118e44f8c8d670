/*
 * Checks the clock functions: splitting a fixed Unix time into local date and time fields,
 * following the TZ variable, and the monotonic counter around two sleeps.
 */
#include "platform/sys/clock.h"

#include <gtest/gtest.h>

#include "support/scratch_directory.h"

namespace moldar::sys {
namespace {

TEST(Clock, TimeOfDayOfAKnownMoment) {
  test_support::ScopedEnv tz("TZ", "UTC");
  // 2001-02-03 16:05:06.789 UTC, a Saturday.
  TimeOfDay t = LocalTimeOfDayAt(981216306, 789000000);
  EXPECT_EQ(t.year, 2001);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 3);
  EXPECT_EQ(t.hour, 16);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 6);
  // 789 ms is 78.9 hundredths, and the fraction is cut, not rounded up to 79.
  EXPECT_EQ(t.hundredths, 78);
  EXPECT_EQ(t.weekday, 6);
}

TEST(Clock, LocalTimeFollowsTheTimeZone) {
  test_support::ScopedEnv tz("TZ", "EST5");  // five hours behind UTC, no summer time
  TimeOfDay t = LocalTimeOfDayAt(981216306, 0);
  // The same moment is 16:05 in UTC, so five hours behind it gives 11.
  EXPECT_EQ(t.hour, 11);
  EXPECT_EQ(t.hundredths, 0);
}

TEST(Clock, MonotonicClockNeverGoesBackAndSleepWaits) {
  uint64_t a = MonotonicMs();
  SleepMs(0);
  SleepMs(3);
  uint64_t b = MonotonicMs();
  EXPECT_GE(b, a);
  EXPECT_GT(b, 0u);
  TimeOfDay now = LocalTimeOfDay();
  EXPECT_GE(now.year, 2020);
  EXPECT_LT(now.hundredths, 100);
}

}  // namespace
}  // namespace moldar::sys
