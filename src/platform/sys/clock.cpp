/*
 * Wraps the POSIX clocks. Elapsed time and sleeping run on CLOCK_MONOTONIC, while the current time
 * of day is read from CLOCK_REALTIME and takes the same conversion as any given moment.
 */
#include "clock.h"

#include <cerrno>
#include <ctime>

namespace moldar::sys {

uint64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SleepMs(uint32_t ms) {
  if (ms == 0) return;
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  // clock_nanosleep refuses a tv_nsec of a full second or more, so the excess is carried: 1500 ms
  // from 700000000 ns gives 1200000000, hence one more second and 200000000 ns.
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  // An absolute deadline: a signal that interrupts the sleep does not make
  // the whole wait longer or shorter.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

TimeOfDay LocalTimeOfDayAt(int64_t unix_seconds, int32_t nanoseconds) {
  time_t t = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  TimeOfDay out;
  // A moment that cannot be converted yields the default 1980-01-01, midnight.
  if (!localtime_r(&t, &tm)) return out;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.hundredths = nanoseconds < 0 ? 0 : (nanoseconds / 10000000) % 100;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.weekday = tm.tm_wday;
  return out;
}

TimeOfDay LocalTimeOfDay() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return LocalTimeOfDayAt(ts.tv_sec, static_cast<int32_t>(ts.tv_nsec));
}

}  // namespace moldar::sys
