#include "platform/ui/history.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/history_store.h"
#include "platform/ui/history_window.h"
#include "platform/ui/input_line.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

constexpr uint8_t kId = 7;

class HistoryTest : public testing::ControlsTest {
 protected:
  void SetUp() override {
    GlobalHistory().Clear();
    GlobalHistory().Add(kId, "one");
    GlobalHistory().Add(kId, "two");
    GlobalHistory().Add(9, "other id");
    GlobalHistory().Add(kId, "three");
  }
  void TearDown() override { GlobalHistory().Clear(); }

  // Dialog at screen (10, 4): a line at screen (13, 6) with its history
  // button at screen (30..32, 6), OK (default) and Cancel.
  std::unique_ptr<Dialog> MakeDialog() {
    auto d = std::make_unique<Dialog>(Rect(10, 3, 50, 13), "Device");
    line_ = d->Make<InputLine>(Rect(3, 2, 20, 3), 40);
    history_ = d->Make<History>(Rect(20, 2, 23, 3), line_, kId);
    d->Make<Button>(Rect(3, 6, 13, 8), "O~K~", cmOK, ButtonFlag::kDefault);
    d->Make<Button>(Rect(15, 6, 27, 8), "~C~ancel", cmCancel, ButtonFlag::kNormal);
    line_->Select();
    return d;
  }
  // Runs the dialog over the queued input; the line's text afterwards.
  std::string RunForText(uint16_t expected = cmOK) {
    std::unique_ptr<Dialog> d = MakeDialog();
    EXPECT_EQ(Run(*d), expected);
    // What the caller reads when the dialog was accepted.
    return expected == cmCancel ? std::string() : line_->Text();
  }

  InputLine* line_ = nullptr;
  History* history_ = nullptr;
};

TEST_F(HistoryTest, EntriesOfTheIdComeNewestFirst) {
  EXPECT_EQ(HistoryEntries(GlobalHistory(), kId), (std::vector<std::string>{"three", "two", "one"}));
  EXPECT_TRUE(HistoryEntries(GlobalHistory(), 3).empty());
  // The popup shows them in that order, the first one focused.
  auto* popup = Show(std::make_unique<HistoryWindow>(Rect(0, 0, 20, 6), GlobalHistory(), kId));
  EXPECT_EQ(Cells(2, 2, 5), "three");
  EXPECT_EQ(Cells(2, 3, 3), "two");
  EXPECT_EQ(Cells(2, 4, 3), "one");
  EXPECT_EQ(popup->Selection(), "three");
}

TEST_F(HistoryTest, DownArrowOpensTheListAndPickingFillsTheLine) {
  Key(kKeyDown);   // open
  Key(kKeyDown);   // "two"
  Key(kKeyEnter);  // pick it
  Key(kKeyEnter);  // OK
  EXPECT_EQ(RunForText(), "two");
  // Accepting the dialog recorded the text as the newest entry.
  EXPECT_EQ(HistoryEntries(GlobalHistory(), kId).front(), "two");
}

TEST_F(HistoryTest, ClickOnTheButtonOpensTheList) {
  Click({31, 6});
  Key(kKeyEnter);
  Key(kKeyEnter);
  EXPECT_EQ(RunForText(), "three");
}

TEST_F(HistoryTest, CurrentTextHeadsTheListAndEscKeepsIt) {
  Type("abc");
  Key(kKeyDown);
  Key(kKeyDown);  // past "abc" to "three"
  Key(kKeyEnter);
  Key(kKeyEnter);
  EXPECT_EQ(RunForText(), "three");
  EXPECT_EQ(HistoryEntries(GlobalHistory(), kId), (std::vector<std::string>{"three", "abc", "two", "one"}));

  term::HeadlessTerminal term(80, 25);
  testing::TestApp a(term);
  term.PushText("xyz");
  term.PushKey(kKeyDown);
  term.PushKey(kKeyDown);
  term.PushKey(kKeyEsc);    // closes the list only
  term.PushKey(kKeyEnter);  // OK
  term.Close();
  std::unique_ptr<Dialog> d = MakeDialog();
  EXPECT_EQ(a.ExecuteDialog(*d), cmOK);
  View::FlushDestroyed();
  EXPECT_EQ(line_->Text(), "xyz");
}

TEST_F(HistoryTest, LeavingTheLineRecordsItsText) {
  Show(MakeDialog());
  Type("new entry");
  Key(kKeyTab);
  Pump();
  EXPECT_EQ(HistoryEntries(GlobalHistory(), kId).front(), "new entry");
  EXPECT_EQ(Cells(30, 6, 3), "▐↓▌");
  EXPECT_EQ(Attr(31, 6), DialogAttr(22));
  EXPECT_EQ(Attr(30, 6), DialogAttr(23));
}

TEST_F(HistoryTest, CancelledDialogRecordsNothing) {
  Type("typed");
  Key(kKeyEsc);
  RunForText(cmCancel);
  EXPECT_EQ(HistoryEntries(GlobalHistory(), kId).front(), "three");
}

TEST_F(HistoryTest, MaskedLineLeavesNothingBehind) {
  Show(MakeDialog());
  line_->masked = true;
  Type("hunter2");
  Key(kKeyTab);
  Pump();
  history_->RecordHistory();
  EXPECT_EQ(HistoryEntries(GlobalHistory(), kId), (std::vector<std::string>{"three", "two", "one"}));
}

TEST_F(HistoryTest, ListGoesOverTheLineAndStaysOnTheHost) {
  Dialog* d = Show(MakeDialog());
  // The line is at desktop (13, 5): the frame starts a row above and a
  // column left of it, so the first entry is on the line's row.
  Rect r = history_->ListBounds(*d->Owner(), 3);
  EXPECT_EQ(r, Rect(12, 4, 31, 9));
  // Many entries: at most 8 rows of them.
  EXPECT_EQ(history_->ListBounds(*d->Owner(), 50).Height(), 10);
  // Near the bottom it moves up to stay on the desktop.
  d->MoveTo(10, 20);
  Rect low = history_->ListBounds(*d->Owner(), 8);
  EXPECT_EQ(low.b.y, d->Owner()->Size().y);
  EXPECT_EQ(low.Height(), 10);
}

}  // namespace
}  // namespace moldar::ui
