// The statistics window: its size on small and large screens, scrolling,
// the arrows on screen, the printed report, and live values on a real file.
#include "dialogs/statistics_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "dialogs/statistics_line.h"
#include "record/keyed_file.h"
#include "support/view_harness.h"
#include "views/broadcasts.h"
#include "views/print_file.h"

namespace moldar::dialogs {
namespace {

using namespace moldar::ui;
using views::testing::MemoryPrintFile;
using views::testing::UiHarness;

// `count` one-segment keys; every second one descending.
record::FileSpecBuffer SegmentsSpec(size_t count) {
  // A count of 0 leaves the header alone, which gives the shortest report. Every segment has the
  // same total of 3, the number the printed lines are searched for.
  record::FileSpecBuffer file_spec{};
  record::FileSpecHeader h;
  h.record_length = 64;
  h.page_size = 512;
  h.number_of_keys = static_cast<uint16_t>(count);
  h.number_of_records = 3;
  record::WriteFileSpecHeader(h, file_spec);
  for (size_t i = 0; i < count; ++i)
    record::WriteKeySegmentSpec(
        {static_cast<uint16_t>(1 + i), 2, static_cast<uint16_t>(i % 2 ? RM_KEY_DESCENDING : 0), 3, 0, 0}, i, file_spec);
  return file_spec;
}

// The file and the spec are members, so they outlive the harness and the window that each test
// creates locally.
class StatisticsWindowTest : public ::testing::Test {
 protected:
  // Opens a window on a spec of that many segments; its line count is the ten fixed lines plus one
  // per segment. The window is handed over to the application, so the returned pointer is only
  // borrowed and must not be used after the harness is gone.
  StatisticsWindow* Open(UiHarness& ui, size_t segments) {
    spec_ = SegmentsSpec(segments);
    auto* w = ui.App().InsertWindow(std::make_unique<StatisticsWindow>("demo.dat", static_cast<uint16_t>(10 + segments),
                                                                       file_, spec_, ui.Screen().Height()));
    EXPECT_NE(w, nullptr);
    return w;
  }
  // Row r as drawn, counted from the top of the view, so the report line it shows depends on the
  // scroll position.
  std::string Row(UiHarness& ui, const StatisticsWindow& w, int r) { return ui.Cells(*w.ReportView(), r); }

  record::KeyedFile file_;  // no file open: the live values are 0
  record::FileSpecBuffer spec_{};
};

TEST_F(StatisticsWindowTest, TwentyFourSegmentsScrollOnA25LineScreen) {
  UiHarness ui(80, 25);
  StatisticsWindow* w = Open(ui, 24);
  // The window takes the 25 rows less two. Its frame uses one cell on each side, leaving 69 by 21
  // for the report, exactly the width of a line.
  EXPECT_EQ(w->Size(), (Point{71, 23}));
  EXPECT_EQ(w->ReportView()->Size(), (Point{69, 21}));
  EXPECT_EQ(w->Title(), " File Statistics: demo.dat ");
  EXPECT_EQ(Row(ui, *w, 0).substr(0, 21), "  Record Length   : 6");
  EXPECT_EQ(Row(ui, *w, 8), "  Key    Pos   Size   Type     Dup Mod Man Alt Sup Nul       Total   ");
  std::string rule;
  // On screen the rule is drawn with a box character of several bytes in UTF-8, so it is appended
  // as a string 65 times.
  for (int i = 0; i < 65; ++i) rule += "─";
  EXPECT_EQ(Row(ui, *w, 9), "  " + rule + "  ");
  // Segment 2 is descending: the down arrow on screen.
  EXPECT_EQ(ui.CellAt(*w->ReportView(), 55, 10), U'↑');
  EXPECT_EQ(ui.CellAt(*w->ReportView(), 55, 11), U'↓');

  ui.Key(kKeyCtrlPgDn);
  // The scroll range is one row longer than the 34-line report. The last position is therefore 35
  // - 21 = 14, which puts segment 24 in row 19 and the empty line in row 20.
  EXPECT_EQ(w->ReportView()->Delta().y, 35 - 21);
  EXPECT_EQ(Row(ui, *w, 20), std::string(69, ' '));            // the empty line after the report
  EXPECT_EQ(Row(ui, *w, 19).substr(0, 14), "   23     24  ");  // segment 24 of key 23
  EXPECT_EQ(ui.CellAt(*w->ReportView(), 55, 19), U'↓');
  ui.Key(kKeyUp);
  EXPECT_EQ(w->ReportView()->Delta().y, 13);
  ui.Key(kKeyCtrlPgUp);
  EXPECT_EQ(w->ReportView()->Delta().y, 0);
  EXPECT_EQ(Row(ui, *w, 0).substr(0, 21), "  Record Length   : 6");
}

// The height is the smaller of two values: the report lines plus 3 (the empty line and two frame
// rows), or the screen rows less 2. Two segments give 12 + 3 = 15; 24 segments would need 37,
// which fits on 50 rows but is cut to 23 on 25 rows.
TEST_F(StatisticsWindowTest, HeightFollowsTheReportAndTheScreen) {
  struct Case {
    int screen_rows;
    size_t segments;
    int window_rows;
  };
  for (const Case c : {Case{25, 2, 15}, Case{25, 24, 23}, Case{50, 24, 37}, Case{25, 0, 13}, Case{12, 24, 10}}) {
    UiHarness ui(80, c.screen_rows);
    StatisticsWindow* w = Open(ui, c.segments);
    EXPECT_EQ(w->Size().y, c.window_rows) << c.screen_rows << " rows, " << c.segments << " segments";
    EXPECT_EQ(w->Size().x, 71);
    Point min, max;
    // Equal limits fix the width, so resizing can change only the height.
    w->SizeLimits(min, max);
    EXPECT_EQ(min.x, 71);
    EXPECT_EQ(max.x, 71);
  }
}

TEST_F(StatisticsWindowTest, PrintedReport) {
  UiHarness ui;
  StatisticsWindow* w = Open(ui, 2);
  MemoryPrintFile out;
  {
    // The print broadcast carries no target, so the output file has to be bound before the message
    // is sent.
    views::ScopedPrintFile bound(out);
    Message(ui.Desktop().Current(), EventKind::kBroadcast, views::cmPrintView, nullptr);
  }
  std::string expected = " File Statistics: demo.dat \r\n\r\n";
  // All zero, as the window's file is not open; the expected lines must be built from the same
  // values.
  const StatisticsLiveValues live{};
  for (int n = 1; n <= 12; ++n) expected += PrintedStatisticsLine(StatisticsLine(spec_, 12, live, n)) + "\r\n";
  EXPECT_EQ(out.output, expected);
  EXPECT_NE(out.output.find("  " + std::string(65, '\xC4') + "  \r\n"), std::string::npos);
  EXPECT_NE(out.output.find(" D         3   \r\n"), std::string::npos);
  EXPECT_NE(out.output.find(" A         3   \r\n"), std::string::npos);
  // One write for the title, one for the blank line and one for each of the 12 report lines.
  EXPECT_EQ(out.writes, 14);

  // Fails in turn the title, the blank line, the first and the last report line. The write count
  // equals the failing position, so nothing more is written after a failure.
  for (int fail_at : {1, 2, 3, 14}) {
    MemoryPrintFile failing;
    failing.fail_at = fail_at;
    EXPECT_FALSE(w->PrintReport(failing));
    EXPECT_EQ(failing.writes, fail_at);
  }
}

// --- On a real file -----------------------------------------------------------

std::string Scratch() {
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process number in the name keeps test runs that happen at the same time out of each
  // other's directory.
  const std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp/moldar-test") / "statistics" /
                                    (std::string(info->name()) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

TEST(StatisticsOnAFile, SnapshotAtOpeningWithLiveValues) {
  const std::string path = Scratch() + "/stock.dat";
  record::ErrorPolicy policy;
  policy.SetRetryDelay(0);
  {
    // The creating object lives only in this block, so it is gone before the file is opened
    // through another one.
    record::KeyedFile f(path, &policy);
    // The first two segments form key 0 of 6 + 2 = 8 bytes, the longest key; the third is key 1
    // with 4 bytes.
    f.AddKeySegment(1, 6, RM_KEY_EXTENDED_TYPE | RM_KEY_SEGMENTED, RM_TYPE_STRING, 0);
    f.AddKeySegment(7, 2, RM_KEY_EXTENDED_TYPE | RM_KEY_DESCENDING, RM_TYPE_INTEGER, 0);
    f.AddKeySegment(9, 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_NULL, RM_TYPE_UNSIGNED_BINARY, 32);
    f.Create(RM_FILE_FREE_SPACE_30, 20, 512, 0, 0);
    ASSERT_EQ(f.Status(), 0);
  }
  record::KeyedFile file(path, &policy);
  file.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(file.Status(), 0);
  for (int i = 0; i < 3; ++i) {
    // A different fill for each record keeps key 0 unique, since that key allows no duplicates.
    std::memset(file.DataBuffer(), 'a' + i, 20);
    file.SetRecordLength(20);
    file.Insert();
    ASSERT_EQ(file.Status(), 0);
  }
  UiHarness ui;
  StatisticsWindow* w = OpenStatisticsWindow(ui.App(), file);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Title(), " File Statistics: stock.dat ");
  StatisticsView& v = *w->ReportView();
  // Ten fixed lines and three segments; with the 3 extra rows the window is 16 high, which fits
  // the screen.
  EXPECT_EQ(v.LineCount(), 13);
  EXPECT_EQ(w->Size().y, 16);
  EXPECT_EQ(v.StatisticsLine(1), "  Record Length   : 20               Record Count    : 3             ");
  EXPECT_EQ(v.StatisticsLine(5).substr(55, 4), "30 %");
  EXPECT_EQ(v.StatisticsLine(6), "  Key Count       : 2                Longest Key     : 8             ");
  EXPECT_EQ(v.StatisticsLine(7), "  Total Segments  : 3                Current Index   : 0             ");
  EXPECT_EQ(v.StatisticsLine(11).substr(0, 31), "    0      1      6  String    ");
  EXPECT_EQ(v.StatisticsLine(12).substr(0, 31), "    0      7      2  Integer   ");
  EXPECT_EQ(v.StatisticsLine(12)[55], '\x19');
  EXPECT_EQ(v.StatisticsLine(13).substr(0, 31), "    1      9      4  Binary    ");
  EXPECT_EQ(v.StatisticsLine(13).substr(51, 3), " 32");
  EXPECT_EQ(ui.Cells(v, 6, 37), "Current Index   : 0             ");

  // The key path changes: the next redraw shows it; the snapshot stays.
  file.SetKeyNumber(1);
  // Two more inserts after the window was opened: a record count read anew at each redraw would no
  // longer be 3. The fills differ from the earlier ones, so key 0 stays unique.
  for (int i = 0; i < 2; ++i) {
    std::memset(file.DataBuffer(), 'x' + i, 20);
    file.Insert();
  }
  // Makes the view draw itself again; the current index is fetched anew, while the record count
  // still comes from the spec taken at opening.
  ui.Broadcast(views::cmBuffersChanged);
  EXPECT_EQ(ui.Cells(v, 6, 37), "Current Index   : 1             ");
  EXPECT_EQ(ui.Cells(v, 0, 37), "Record Count    : 3             ");
}

}  // namespace
}  // namespace moldar::dialogs
