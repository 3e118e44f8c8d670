/*
 * Checks the lookup tables and small value types that turn record manager codes and raw bytes into
 * something usable. The text lookups are driven by tables of codes that include gaps and
 * out-of-range values, which must give a fixed fallback or an empty name. The status set is
 * changed step by step, so each check there depends on the changes before it. The file layout
 * functions are tested by writing a buffer, looking at single bytes and reading it back.
 */
#include "record/status_text.h"

#include <gtest/gtest.h>

#include "record/error_status_set.h"
#include "record/file_layout.h"

namespace moldar::record {
namespace {

TEST(StatusText, KnownAndUnknownCodes) {
  struct Case {
    int16_t code;
    const char* text;
  } cases[] = {
      {0, "No error"},
      {9, "End of file"},
      {20, "Record Manager not loaded"},
      {30, "File is not a record file"},
      {97, "Data message to small"},
      {98, "Internal TTS error"},
      {120, "Out of Memory"},
      {13, "Unknown error"},
      {60, "Unknown error"},
      {121, "Unknown error"},
      {122, "Unknown error"},
      {258, "Unknown error"},
      {-1, "Unknown error"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.code), c.text) << c.code;
}

// Unknown codes lie between known ones, so a plain range check would not do: 15 and 36 have names,
// 16, 18 and 37 do not.
TEST(OperationName, KnownAndUnknownCodes) {
  struct Case {
    int16_t code;
    const char* text;
  } cases[] = {
      {0, "Open file"},
      {6, "Read next record"},
      {9, "Read record greater than or equal to key"},
      {15, "Get file statistics"},
      {35, "Step to previous record"},
      {16, "Unknown operation"},
      {18, "Unknown operation"},
      {36, "Check file"},
      {37, "Unknown operation"},
      {206, "Unknown operation"},
      {-1, "Unknown operation"},
  };
  for (const Case& c : cases) EXPECT_EQ(OperationName(c.code), c.text) << c.code;
}

// Membership goes by the low byte, and only 0 to 127 can be members. 258 is 0x102, low byte 2, so
// it counts as 2; 0x180 has low byte 128 and cannot count.
TEST(ErrorStatusSet, LowByteDecidesAndHighCodesNeverCount) {
  ErrorStatusSet set{2, 84, 127};
  EXPECT_TRUE(set.Contains(2));
  EXPECT_TRUE(set.Contains(258));  // low byte 2
  EXPECT_TRUE(set.Contains(127));
  EXPECT_FALSE(set.Contains(3));
  EXPECT_FALSE(set.Contains(-1));  // low byte 255
  set.Add(128);                    // outside the set's range: ignored
  EXPECT_FALSE(set.Contains(128));
  EXPECT_FALSE(set.Contains(0x180));  // low byte 128

  ErrorStatusSet other = ErrorStatusSet::Range(80, 90);
  set |= other;
  EXPECT_TRUE(set.Contains(80));
  EXPECT_TRUE(set.Contains(2));
  // 84 was in the set both by itself and through the range 80 to 90, yet one removal is enough.
  // With 2 gone, 258 no longer counts either.
  set -= ErrorStatusSet{84, 2};
  EXPECT_FALSE(set.Contains(84));
  EXPECT_FALSE(set.Contains(258));
  EXPECT_TRUE(set.Contains(85));
  // Operand and target are the same object here, so the subtraction must not go wrong while its
  // own source changes. What is left to clear is 127 and the range without 84.
  const ErrorStatusSet& same = set;  // a set taken from itself
  set -= same;
  EXPECT_TRUE(set.Empty());
}

TEST(FileSpec, KeyTypeNamesAndOpenModes) {
  // Short names are all eight characters wide, as "Auto Inc" is; 12 and 13 are absent because they
  // are not known types.
  for (uint8_t code : std::initializer_list<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15})
    EXPECT_EQ(KeyTypeShortName(code).size(), 8u) << int(code);
  EXPECT_EQ(KeyTypeShortName(12), "");
  EXPECT_EQ(KeyTypeShortName(16), "");
  EXPECT_EQ(KeyTypeShortName(15), "Auto Inc");
  EXPECT_EQ(KeyTypeLongName(14), "Unsigned Binary");
  EXPECT_EQ(KeyTypeLongName(13), "");
  EXPECT_EQ(OpenModeLabel(-2), "Read Only");
  EXPECT_EQ(OpenModeLabel(1), "");
}

TEST(FileSpec, HeaderAndSegmentsRoundTripLittleEndian) {
  FileSpecBuffer file_spec{};
  WriteFileSpecHeader({0x1234, 1024, 3, 0x01020304, 0x41, 7}, file_spec);
  WriteKeySegmentSpec({5, 0x0102, 0x0150, 99, 6, 0xFF}, 23, file_spec);
  EXPECT_EQ(file_spec[0], 0x34);
  EXPECT_EQ(file_spec[1], 0x12);
  EXPECT_EQ(file_spec[6], 0x04);
  EXPECT_EQ(file_spec[9], 0x01);
  // The header takes 16 bytes and each segment 16 more, so segment 23 starts at 16 + 368 = 384.
  // Its length 0x0102 sits at offset 2, low byte first, hence 0x02 there.
  const size_t last = 16 + 23 * 16;
  EXPECT_EQ(file_spec[last + 2], 0x02);
  EXPECT_EQ(file_spec[last + 10], 6);
  EXPECT_EQ(file_spec[last + 11], 0xFF);
  const FileSpecHeader h = ReadFileSpecHeader(file_spec);
  EXPECT_EQ(h.record_length, 0x1234);
  EXPECT_EQ(h.number_of_records, 0x01020304u);
  EXPECT_EQ(h.file_flags, 0x41);
  EXPECT_EQ(h.unused_pages, 7);
  const KeySegmentSpec s = ReadKeySegmentSpec(file_spec, 23);
  EXPECT_EQ(s.length, 0x0102);
  EXPECT_EQ(s.flags, 0x0150);
  EXPECT_EQ(s.distinct_values, 99u);
  EXPECT_EQ(ReadKeySegmentSpec(file_spec, 24).length, 0);  // past the table: nothing read
}

}  // namespace
}  // namespace moldar::record
