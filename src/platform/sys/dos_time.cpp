/*
 * Converts between calendar fields and the packed 32-bit DOS stamp with shifts and masks. Packing
 * forces its input into range, unpacking checks nothing, and Unix times become local time before
 * they go through the same packer.
 */
#include "dos_time.h"

#include <algorithm>
#include <ctime>

namespace moldar::sys {

uint32_t PackDosDateTime(const DosDateTime& t) {
  if (t.year < 1980) return kDosEpoch;
  if (t.year > 2107) return PackDosDateTime({2107, 12, 31, 23, 59, 58});
  int month = std::clamp(t.month, 1, 12);
  int day = std::clamp(t.day, 1, 31);
  int hour = std::clamp(t.hour, 0, 23);
  int minute = std::clamp(t.minute, 0, 59);
  int second = std::clamp(t.second, 0, 59);
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
  uint32_t date = static_cast<uint32_t>((t.year - 1980) << 9 | month << 5 | day);
  uint32_t time = static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
  return date << 16 | time;
}

DosDateTime UnpackDosDateTime(uint32_t packed) {
  uint32_t date = packed >> 16;
  uint32_t time = packed & 0xFFFF;
  DosDateTime t;
  t.year = 1980 + static_cast<int>(date >> 9);
  t.month = static_cast<int>((date >> 5) & 0x0F);
  t.day = static_cast<int>(date & 0x1F);
  t.hour = static_cast<int>(time >> 11);
  t.minute = static_cast<int>((time >> 5) & 0x3F);
  t.second = static_cast<int>(time & 0x1F) * 2;
  return t;
}

uint32_t DosDateTimeFromUnix(int64_t unix_seconds) {
  time_t seconds = static_cast<time_t>(unix_seconds);
  struct tm tm {};
  // localtime_r fails when the year does not fit tm_year; the sign then tells which end of the DOS
  // range is nearer.
  if (!localtime_r(&seconds, &tm)) return unix_seconds < 0 ? kDosEpoch : PackDosDateTime({2107, 12, 31, 23, 59, 58});
  return PackDosDateTime({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec});
}

}  // namespace moldar::sys
