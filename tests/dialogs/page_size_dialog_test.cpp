// The page size calculator as the user runs it.
#include "dialogs/page_size_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dialog_test_support.h"

namespace moldar::dialogs {
namespace {

using testing::DialogApp;
using testing::ScriptedTerminal;

// A row as the table lays it out: the page size ending in column 6, the
// records per page in 18, the bytes left in 29, the percent used in 42.
std::string Line(int page_size, int per_page, int left, const char* percent) {
  char line[64];
  std::snprintf(line, sizeof line, "%6d%12d%11d%13s", page_size, per_page, left, percent);
  return line;
}

class PageSizeDialogTest : public ::testing::Test {
 protected:
  PageSizeDialogTest() : app_(t_) {}
  // The screen row that holds `text`, or "".
  std::string RowWith(const std::string& text) const {
    for (int y = 0; y < 25; ++y)
      if (t_.RowText(y).find(text) != std::string::npos) return t_.RowText(y);
    return {};
  }
  // Fills in both numbers and presses OK.
  void Ask(const std::string& record_size, const std::string& duplicates) {
    t_.ExpectScreen("Calculate Page Size");
    t_.Type(record_size);
    t_.Tab();
    t_.Type(duplicates);
    t_.Enter();
  }
  ScriptedTerminal t_;
  DialogApp app_;
};

TEST_F(PageSizeDialogTest, ShowsTheRowsAndTheBestPageSize) {
  struct Case {
    const char* record_size;
    const char* duplicates;
    std::vector<std::string> rows;  // lines that must show, in the table's layout
    const char* best;
  } cases[] = {
      // The record manager's own layout (a 36-byte page header, 9 bytes
      // and 8 per key with duplicates beside each record).
      {"100", "0", {Line(512, 4, 40, "84.03"), Line(4096, 37, 27, "91.13")}, "Best page size is 4096 Bytes"},
      {"200", "2", {Line(1024, 4, 88, "80.97"), Line(512, 2, 26, "84.03")}, "Best page size is 4096 Bytes"},
      {"1", "0", {Line(512, 47, 6, "9.87"), Line(4096, 406, 0, "10.00")}, "Best page size is 1536 Bytes"},
      {"4096", "0", {Line(512, 0, 0, "0.00"), Line(4096, 0, 0, "0.00")}, "Best page size is 512 Bytes"},
      {"1000",
       "24",
       {Line(512, 0, 0, "0.00"), Line(1024, 0, 0, "0.00"), Line(2560, 2, 122, "79.24")},
       "Best page size is 2560 Bytes"},
  };
  for (const Case& c : cases) {
    Ask(c.record_size, c.duplicates);
    t_.Then([&] {
      EXPECT_NE(RowWith("Page Size   Per Page   Bytes Left   % Used"), "");
      EXPECT_NE(RowWith("║─────────────────────────────────────────────║"), "");
      for (const std::string& row : c.rows) EXPECT_NE(RowWith(row), "") << c.record_size << "\n" << t_.ScreenText();
      EXPECT_NE(RowWith(c.best), "") << t_.ScreenText();
    });
    t_.Enter();
    PageSizeCommand(app_);
    EXPECT_TRUE(t_.ScriptDone()) << c.record_size;
  }
}

TEST_F(PageSizeDialogTest, OutOfRangeInputKeepsTheDialogOpen) {
  // The record size starts at 0, outside 1-4096.
  t_.Enter();
  t_.ExpectScreen("Record Size must be from 1 to 4096.");
  t_.Enter();
  t_.Type("5000");
  t_.Enter();
  t_.ExpectScreen("Record Size must be from 1 to 4096.");
  t_.Enter();
  t_.Type("100");
  t_.Tab();
  t_.Type("25");
  t_.Enter();
  // The field name is cut to the 20 characters a range line keeps.
  t_.ExpectScreen("Number Of Duplicate  must be from 0");
  t_.ExpectScreen("to 24.");
  t_.Enter();
  t_.Type("3");
  t_.Enter();
  t_.ExpectScreen("Best page size is");
  t_.Enter();
  PageSizeCommand(app_);
  EXPECT_TRUE(t_.ScriptDone());
}

TEST_F(PageSizeDialogTest, CancelShowsNoTable) {
  t_.Type("100");
  t_.Esc();
  bool asked = false;
  t_.Then([&] { asked = true; });
  PageSizeCommand(app_);
  EXPECT_FALSE(asked);
}

}  // namespace
}  // namespace moldar::dialogs
