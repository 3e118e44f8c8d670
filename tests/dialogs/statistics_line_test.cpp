// The report lines of the statistics window, column by column.
#include "dialogs/statistics_line.h"

#include <gtest/gtest.h>

#include "record/file_layout.h"

namespace moldar::dialogs {
namespace {

using record::FileSpecBuffer;
using record::FileSpecHeader;
using record::KeySegmentSpec;

// The buffer starts zeroed, and the segments are stored from index 0 in the order given. The
// header is written as passed: its key count is not derived from the segments.
FileSpecBuffer MakeFileSpec(const FileSpecHeader& header, std::initializer_list<KeySegmentSpec> segments) {
  FileSpecBuffer file_spec{};
  record::WriteFileSpecHeader(header, file_spec);
  size_t i = 0;
  for (const KeySegmentSpec& s : segments) record::WriteKeySegmentSpec(s, i++, file_spec);
  return file_spec;
}

// With this flag the type column follows the type code; without it, the binary flag decides
// between Binary and String.
constexpr uint16_t kExt = RM_KEY_EXTENDED_TYPE;

// Three keys: an Integer segmented with a descending String, then a binary
// key, a key of type code 12 and one of an unknown code.
FileSpecBuffer SampleSpec() {
  // The segment lines number their keys by the segmented flag: the first segment carries it, so
  // the second still belongs to key 0 and the others become keys 1 to 3. The Key Count line shows
  // the header's 3 as it stands.
  FileSpecHeader h;
  h.record_length = 100;
  h.page_size = 1024;
  h.number_of_keys = 3;
  h.number_of_records = 12345;
  h.file_flags = RM_FILE_VARIABLE_LENGTH | RM_FILE_BLANK_TRUNCATION | RM_FILE_FREE_SPACE_20;
  h.unused_pages = 7;
  return MakeFileSpec(
      h, {
             {1, 4, kExt | RM_KEY_SEGMENTED | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, 12345678, RM_TYPE_INTEGER, 0},
             {5, 10, RM_KEY_NULL | RM_KEY_DESCENDING, 7, 0, 32},
             {15, 2, RM_KEY_BINARY | RM_KEY_MANUAL | RM_KEY_ALT_COLLATING | RM_KEY_SUPPLEMENTAL, 0, 0, 0},
             {17, 3, kExt, 99999999, 12, 0},
             {20, 65535, kExt | RM_KEY_NULL, 4000000000u, 200, 255},
         });
}

// Longest key, total segments and current index, which are passed in beside the file spec. The
// longest key is key 0 with 4 + 10 = 14 bytes.
constexpr StatisticsLiveValues kLive{14, 5, 2};

// Ten fixed lines and one for each of the five segments make 15. Flags are shown per segment, so
// the second segment of key 0 says No for duplicates although the first says Yes. The null column
// holds the null character's value, and stays blank without the null flag.
TEST(StatisticsLine, TheWholeReport) {
  const FileSpecBuffer file_spec = SampleSpec();
  const char* expected[] = {
      "  Record Length   : 100              Record Count    : 12345         ",
      "  Page Size       : 1024             Unused Pages    : 7             ",
      "  Variable Length : Yes              Compressed      : No            ",
      "  Key Only        : No               Blank Truncation: Yes           ",
      "  Preallocation   : No               Free Threshold  : 20 %          ",
      "  Key Count       : 3                Longest Key     : 14            ",
      "  Total Segments  : 5                Current Index   : 2             ",
      "                                                                     ",
      "  Key    Pos   Size   Type     Dup Mod Man Alt Sup Nul       Total   ",
      nullptr,  // the rule
      "    0      1      4  Integer   Yes Yes No  No  No      \x18  12345678   ",
      "    0      5     10  String    No  No  No  No  No   32 \x19         7   ",
      "    1     15      2  Binary    No  No  Yes Yes Yes     \x18         0   ",
      "    2     17      3            No  No  No  No  No      \x18  99999999   ",
      "    3     20  65535            No  No  No  No  No  255 \x18  4000000000 ",
  };
  for (int n = 1; n <= 15; ++n) {
    const std::string line = StatisticsLine(file_spec, 15, kLive, n);
    ASSERT_EQ(line.size(), kStatisticsLineWidth) << n;
    if (expected[n - 1] != nullptr) {
      EXPECT_EQ(line, expected[n - 1]) << "line " << n;
    } else {
      // The rule is 65 single bytes between two margins of two spaces, which gives the full 69
      // columns.
      EXPECT_EQ(line, "  " + std::string(65, '\xC4') + "  ");
    }
  }
  // Past the last line, and before the first, only spaces.
  for (int n : {16, 17, 40, 0, -1}) EXPECT_EQ(StatisticsLine(file_spec, 15, kLive, n), std::string(69, ' ')) << n;
  // A report of fewer lines ends sooner.
  EXPECT_EQ(StatisticsLine(file_spec, 12, kLive, 13), std::string(69, ' '));
}

// The six flag fields of lines 3 to 5: variable length, compressed, key
// only, blank truncation, preallocation and the free-space threshold.
std::string FlagFields(uint16_t file_flags) {
  FileSpecHeader h;
  h.file_flags = file_flags;
  const FileSpecBuffer file_spec = MakeFileSpec(h, {});
  // Columns count from 1, hence the subtraction. Trailing spaces are dropped so that an empty
  // threshold compares as "". Its width of 14 reaches from column 56 to the end of the line.
  auto field = [&](int n, size_t column, size_t width) {
    std::string text = StatisticsLine(file_spec, 10, {}, n).substr(column - 1, width);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  };
  return field(3, 21, 3) + "," + field(3, 56, 3) + "," + field(4, 21, 3) + "," + field(4, 56, 3) + "," +
         field(5, 21, 3) + "," + field(5, 56, 14);
}

TEST(StatisticsLine, FileFlagsAndTheFreeSpaceThreshold) {
  struct Case {
    uint16_t flags;
    const char* fields;
  };
  // Setting one flag at a time shows up a bit that lands in the wrong field. The two top bits form
  // one number, not two flags: 0x40, 0x80 and 0xC0 mean 10, 20 and 30 %, and 0 leaves the field
  // empty. 0xDF combines 30 % with all five flags.
  const Case cases[] = {
      {0x00, "No,No,No,No,No,"},          {0xC0, "No,No,No,No,No,30 %"}, {0x40, "No,No,No,No,No,10 %"},
      {0x80, "No,No,No,No,No,20 %"},      {0x01, "Yes,No,No,No,No,"},    {0x08, "No,Yes,No,No,No,"},
      {0x10, "No,No,Yes,No,No,"},         {0x02, "No,No,No,Yes,No,"},    {0x04, "No,No,No,No,Yes,"},
      {0xDF, "Yes,Yes,Yes,Yes,Yes,30 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(FlagFields(c.flags), c.fields) << std::hex << c.flags;
}

// No segment carries the segmented flag, so each one starts a new key and the key numbers run from
// 0 to 23.
TEST(StatisticsLine, TwentyFourSegmentsOfOneKeyEach) {
  FileSpecHeader h;
  h.number_of_keys = 24;
  FileSpecBuffer file_spec{};
  record::WriteFileSpecHeader(h, file_spec);
  for (size_t i = 0; i < 24; ++i)
    record::WriteKeySegmentSpec({static_cast<uint16_t>(1 + i), 1, static_cast<uint16_t>(i % 2 ? RM_KEY_DESCENDING : 0),
                                 static_cast<uint32_t>(i), 0, 0},
                                i, file_spec);
  const StatisticsLiveValues live{1, 24, 0};
  for (int s = 1; s <= 24; ++s) {
    const std::string line = StatisticsLine(file_spec, 34, live, 10 + s);
    // The number is right-aligned in three columns: segment 11 belongs to key 10 and shows " 10".
    EXPECT_EQ(line.substr(2, 3), (s - 1 < 10 ? "  " : " ") + std::to_string(s - 1)) << s;
    // Odd indexes are descending, and s is the index plus one, so the down arrow falls on even s.
    EXPECT_EQ(line[55], s % 2 == 0 ? '\x19' : '\x18') << s;
  }
  EXPECT_EQ(StatisticsLine(file_spec, 34, live, 35), std::string(69, ' '));
}

TEST(StatisticsLine, PrintedLinesSpellTheArrows) {
  const std::string screen = StatisticsLine(SampleSpec(), 15, kLive, 12);
  // Each arrow byte is replaced by one letter, A for ascending and D for descending, so the
  // columns keep their places.
  const std::string printed = PrintedStatisticsLine(screen);
  EXPECT_EQ(printed, "    0      5     10  String    No  No  No  No  No   32 D         7   ");
  EXPECT_EQ(PrintedStatisticsLine(StatisticsLine(SampleSpec(), 15, kLive, 11))[55], 'A');
  // The rule holds no arrow and must come through byte for byte.
  const std::string rule = StatisticsLine(SampleSpec(), 15, kLive, 10);
  EXPECT_EQ(PrintedStatisticsLine(rule), rule);
}

}  // namespace
}  // namespace moldar::dialogs
