// Time: a monotonic millisecond clock, a blocking delay, and the local time
// of day with hundredths of a second.
#pragma once

#include <cstdint>

namespace moldar::sys {

// Milliseconds of a clock that never goes back and ignores changes of the
// system time. Only differences mean anything.
uint64_t MonotonicMs();

// Blocks the calling thread for `ms` milliseconds without using the CPU;
// 0 returns at once. Signals do not shorten the wait.
void SleepMs(uint32_t ms);

struct TimeOfDay {
  int hour = 0;        // 0..23
  int minute = 0;      // 0..59
  int second = 0;      // 0..59 (60 in a leap second)
  int hundredths = 0;  // 0..99
  int year = 1980;     // four digits
  int month = 1;       // 1..12
  int day = 1;         // 1..31
  int weekday = 0;     // 0 Sunday .. 6 Saturday
};

// The local time now.
TimeOfDay LocalTimeOfDay();
// The local time of a moment given as seconds and nanoseconds since 1970.
TimeOfDay LocalTimeOfDayAt(int64_t unix_seconds, int32_t nanoseconds);

}  // namespace moldar::sys
