// DOS packed date and time, as directory entries carry them: the date in
// the high 16 bits (year-1980 in bits 15-9, month 8-5, day 4-0), the time in
// the low 16 (hour 15-11, minute 10-5, seconds/2 4-0).
#pragma once

#include <cstdint>

namespace moldar::sys {

struct DosDateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// 1 January 1980 00:00: date word 0x0021, time word 0.
constexpr uint32_t kDosEpoch = 0x00210000;

// Packs a calendar time. Times before 1980 become 1 January 1980 00:00:00,
// times after 2107 become 31 December 2107 23:59:58; odd seconds round
// down; fields out of their ranges are clamped into them.
uint32_t PackDosDateTime(const DosDateTime& t);
DosDateTime UnpackDosDateTime(uint32_t packed);

// The local time of a moment (seconds since 1970), packed.
uint32_t DosDateTimeFromUnix(int64_t unix_seconds);

}  // namespace moldar::sys
