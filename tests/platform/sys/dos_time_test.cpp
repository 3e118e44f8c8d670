/*
 * Checks packing of dates and times into 32 bits, date in the high half and time in the low half,
 * the way back, and conversion from Unix time. Dates outside 1980 to 2107 are clamped to the
 * nearest end.
 */
#include "platform/sys/dos_time.h"

#include <gtest/gtest.h>

#include "support/scratch_directory.h"

namespace moldar::sys {
namespace {

TEST(DosTime, PackingAndClamping) {
  struct Case {
    DosDateTime t;
    uint32_t packed;
  };
  const Case cases[] = {
      {{1980, 1, 1, 0, 0, 0}, 0x00210000},
      {{1979, 12, 31, 23, 59, 59}, 0x00210000},  // before the DOS epoch
      {{1900, 6, 6, 6, 6, 6}, 0x00210000},
      // 2001-02-03 04:05:06: date (21<<9)|(2<<5)|3, time (4<<11)|(5<<5)|3
      {{2001, 2, 3, 4, 5, 6}, (0x2A43u << 16) | 0x20A3},
      {{2001, 2, 3, 4, 5, 7}, (0x2A43u << 16) | 0x20A3},  // odd seconds round down
      {{2107, 12, 31, 23, 59, 58}, (0xFF9Fu << 16) | 0xBF7D},
      {{2300, 1, 1, 0, 0, 0}, (0xFF9Fu << 16) | 0xBF7D},  // after the last DOS year
  };
  for (const Case& c : cases) EXPECT_EQ(PackDosDateTime(c.t), c.packed) << c.t.year;
}

TEST(DosTime, Unpacking) {
  EXPECT_EQ(UnpackDosDateTime(0x00210000), (DosDateTime{1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(UnpackDosDateTime((0x2A43u << 16) | 0x20A3), (DosDateTime{2001, 2, 3, 4, 5, 6}));
  // The second is even on purpose: seconds are stored halved, so 59 would come back as 58 and the
  // round trip would not match.
  DosDateTime t{2024, 12, 31, 23, 59, 58};
  EXPECT_EQ(UnpackDosDateTime(PackDosDateTime(t)), t);
}

TEST(DosTime, FromUnixTime) {
  // Conversion uses local time, so the zone is fixed to make the expected values hold on any
  // machine.
  test_support::ScopedEnv tz("TZ", "UTC");
  EXPECT_EQ(DosDateTimeFromUnix(981173106), (0x2A43u << 16) | 0x20A3);  // 2001-02-03 04:05:06
  EXPECT_EQ(DosDateTimeFromUnix(0), kDosEpoch);                         // 1970: clamped
  EXPECT_EQ(DosDateTimeFromUnix(-5000000000LL), kDosEpoch);
  EXPECT_EQ(DosDateTimeFromUnix(315532800), kDosEpoch);  // 1980-01-01 00:00:00 exactly
}

}  // namespace
}  // namespace moldar::sys
