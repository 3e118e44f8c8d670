// The key browser on real record files: the sliding cache and its ends,
// the keys that move past them, selection, the busy notice, printing and
// horizontal scrolling.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/scroll_bar.h"
#include "record/keyed_file.h"
#include "record_manager.h"
#include "support/view_harness.h"
#include "test_files.h"
#include "views/broadcasts.h"
#include "views/buffer_pane.h"
#include "views/buffer_window.h"
#include "views/buffer_window_commands.h"
#include "views/busy_notice.h"
#include "views/key_browser_list.h"
#include "views/key_browser_window.h"
#include "views/print_file.h"

namespace moldar::views {
namespace {

using namespace moldar::ui;
using testing::MemoryPrintFile;
using testing::UiHarness;
using testing::WatchingPolicy;

class KeyBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    policy_.AddErrorStatuses({RM_STATUS_END_OF_FILE});  // as the application has it
    InsertBusyNotice(ui_.Desktop());
  }

  // Opens a numbered file of `count` records.
  void OpenNumbered(int count) {
    const std::string path = testing::ScratchDirectory() + "/numbers.dat";
    testing::CreateNumberedFile(path, count);
    file_.Init(path, &policy_);
    file_.Open(RM_MODE_NORMAL, "");
    EXPECT_EQ(file_.Status(), 0);
    policy_.calls = 0;
  }
  // ... and a browser on its key 0.
  KeyBrowserWindow* Browse(int count) {
    OpenNumbered(count);
    return Browser();
  }
  KeyBrowserWindow* Browser() {
    KeyBrowserWindow* w = OpenKeyBrowserWindow(ui_.App(), file_);
    EXPECT_NE(w, nullptr);
    return w;
  }

  // The record numbers of the cache, first and last.
  std::pair<int, int> CachedRange(const KeyBrowserList& list) const {
    if (list.Cache().empty()) return {0, 0};
    return {testing::NumberOfLine(list.Cache().front().text), testing::NumberOfLine(list.Cache().back().text)};
  }
  int FocusedNumber(const KeyBrowserList& list) const {
    return testing::NumberOfLine(list.Cache()[static_cast<size_t>(list.Focused())].text);
  }
  // Down until the focus is on cache index `index`; no key on the way reads.
  void FocusIndex(KeyBrowserList& list, int index) {
    const int calls = policy_.calls;
    while (list.Focused() < index) ui_.Key(kKeyDown);
    EXPECT_EQ(policy_.calls, calls);
  }

  UiHarness ui_;
  WatchingPolicy policy_;
  record::KeyedFile file_;
};

TEST_F(KeyBrowserTest, ThirtyRecordsAreAllCachedAndBothEndsMarked) {
  KeyBrowserWindow* w = Browse(30);
  EXPECT_EQ(w->GetBounds(), Rect(10, 4, 70, 20));
  EXPECT_EQ(w->Title(), "Key Browser: numbers.dat");
  KeyBrowserList& list = *w->List();
  EXPECT_EQ(list.Range(), 30);
  EXPECT_EQ(CachedRange(list), (std::pair{1, 30}));
  EXPECT_TRUE(list.AtStart());
  EXPECT_TRUE(list.AtEnd());
  EXPECT_TRUE(policy_.reported.empty()) << "end of file ends a fetch without a message";

  policy_.calls = 0;
  ui_.Key(kKeyUp);
  EXPECT_EQ(list.Focused(), 0);
  for (int i = 0; i < 40; ++i) ui_.Key(kKeyDown);
  EXPECT_EQ(FocusedNumber(list), 30);
  ui_.Key(kKeyPgDn);
  ui_.Key(kKeyCtrlPgDn);
  ui_.Key(kKeyCtrlPgUp);
  ui_.Key(kKeyPgUp);
  EXPECT_EQ(policy_.calls, 0) << "the whole key path is cached: nothing is read";
  EXPECT_EQ(FocusedNumber(list), 1);
}

TEST_F(KeyBrowserTest, LinesShowEveryKeySegmentDecoded) {
  KeyBrowserWindow* w = Browse(3);
  const std::string& line = w->List()->Cache()[1].text;
  // String key, then the Integer key (14 = 2 * 7).
  EXPECT_EQ(line.substr(0, 9), "00000002 ");
  EXPECT_NE(line.find("14"), std::string::npos);
  EXPECT_EQ(line.back(), ' ');
  file_.GetDirect(w->List()->Cache()[1].position, 0);
  EXPECT_EQ(line, FormatKeyRow(file_));
  // The screen shows the line one column in from the list's edge.
  EXPECT_EQ(ui_.Cells(*w->List(), 1, 0, 10), " 00000002 ");
}

TEST_F(KeyBrowserTest, WalkingAKeyPathOf250Records) {
  KeyBrowserWindow* w = Browse(250);
  KeyBrowserList& list = *w->List();
  ASSERT_EQ(list.Rows(), 14);
  EXPECT_EQ(CachedRange(list), (std::pair{1, 100}));
  EXPECT_TRUE(list.AtStart());
  EXPECT_FALSE(list.AtEnd());
  // Get First, 100 records with their positions, then record 101 (dropped).
  // Get First, Get Next up to record 101, the position of each.
  EXPECT_EQ(policy_.calls, 1 + 100 + 101);
  // The data buffer holds the last record read: the one that was dropped.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.DataBuffer()), 8), "00000101");

  FocusIndex(list, 99);
  EXPECT_EQ(FocusedNumber(list), 100);
  ui_.Key(kKeyDown);
  EXPECT_EQ(CachedRange(list), (std::pair{29, 128}));
  EXPECT_EQ(testing::NumberOfLine(list.Cache()[71].text), 100);
  EXPECT_EQ(list.Focused(), 72);
  EXPECT_EQ(FocusedNumber(list), 101);
  EXPECT_FALSE(list.AtStart());
  EXPECT_FALSE(list.AtEnd());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.DataBuffer()), 8), "00000129");

  ui_.Key(kKeyCtrlPgDn);
  EXPECT_EQ(CachedRange(list), (std::pair{151, 250}));
  EXPECT_EQ(FocusedNumber(list), 250);
  EXPECT_TRUE(list.AtEnd());
  EXPECT_FALSE(list.AtStart());

  ui_.Key(kKeyCtrlPgUp);
  EXPECT_EQ(CachedRange(list), (std::pair{1, 100}));
  EXPECT_EQ(FocusedNumber(list), 1);
  EXPECT_EQ(list.Focused(), 0);
  EXPECT_TRUE(list.AtStart());
  EXPECT_FALSE(list.AtEnd());
}

// The last cached record deleted: Down and Ctrl-PgDn still reach every
// record after it (the deleted one is no starting point, and its failed
// positioning is no end of the key path).
TEST_F(KeyBrowserTest, DeletingTheLastCachedRecordLeavesTheRestReachable) {
  KeyBrowserWindow* w = Browse(250);
  KeyBrowserList& list = *w->List();
  FocusIndex(list, 99);
  ASSERT_EQ(FocusedNumber(list), 100);
  file_.GetDirect(list.Cache().back().position, RM_LOCK_NONE);
  ASSERT_EQ(file_.Status(), 0);
  file_.Delete();
  ASSERT_EQ(file_.Status(), 0);
  policy_.reported.clear();

  ui_.Key(kKeyDown);
  EXPECT_FALSE(list.AtEnd());
  EXPECT_EQ(FocusedNumber(list), 101) << "the record after the deleted one";
  for (const RecordListItem& item : list.Cache()) EXPECT_NE(testing::NumberOfLine(item.text), 100);
  ui_.Key(kKeyCtrlPgDn);
  EXPECT_EQ(FocusedNumber(list), 250);
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(policy_.reported, std::vector<int16_t>{}) << "the record that went is no error to show";
}

TEST_F(KeyBrowserTest, MovingBackPastTheFirstCachedRecord) {
  KeyBrowserWindow* w = Browse(250);
  KeyBrowserList& list = *w->List();
  ui_.Key(kKeyCtrlPgDn);  // 151 .. 250
  EXPECT_EQ(FocusedNumber(list), 250);
  const int calls = policy_.calls;
  while (list.Focused() > 0) ui_.Key(kKeyUp);
  EXPECT_EQ(policy_.calls, calls);
  EXPECT_EQ(CachedRange(list), (std::pair{151, 250}));
  ui_.Key(kKeyUp);  // reads 28 before 151, drops as many at the end
  EXPECT_EQ(CachedRange(list), (std::pair{123, 222}));
  EXPECT_EQ(FocusedNumber(list), 150);
  EXPECT_FALSE(list.AtEnd());
  EXPECT_FALSE(list.AtStart());
  ui_.Key(kKeyPgUp);  // inside the cache
  EXPECT_EQ(FocusedNumber(list), 136);
  // PgUp past the start of the cache fetches; the focus follows its record.
  ui_.Key(kKeyPgUp);
  EXPECT_EQ(CachedRange(list), (std::pair{95, 194}));
  EXPECT_EQ(FocusedNumber(list), 122);
}

TEST_F(KeyBrowserTest, ExactlyOneHundredRecords) {
  KeyBrowserWindow* w = Browse(100);
  KeyBrowserList& list = *w->List();
  EXPECT_EQ(CachedRange(list), (std::pair{1, 100}));
  EXPECT_TRUE(list.AtStart());
  EXPECT_FALSE(list.AtEnd());
  FocusIndex(list, 99);
  ui_.Key(kKeyDown);  // reads nothing, and learns that this is the end
  EXPECT_TRUE(list.AtEnd());
  EXPECT_TRUE(list.AtStart());
  EXPECT_EQ(CachedRange(list), (std::pair{1, 100}));
  EXPECT_EQ(FocusedNumber(list), 100);
  const int calls = policy_.calls;
  ui_.Key(kKeyDown);
  EXPECT_EQ(policy_.calls, calls);
  EXPECT_TRUE(policy_.reported.empty());
}

TEST_F(KeyBrowserTest, EmptyKeyPathReportsEndOfFileAndStaysEmpty) {
  KeyBrowserWindow* w = Browse(0);
  KeyBrowserList& list = *w->List();
  EXPECT_EQ(policy_.reported, std::vector<int16_t>{RM_STATUS_END_OF_FILE});
  EXPECT_EQ(list.Range(), 0);
  EXPECT_TRUE(list.AtStart());
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(ui_.Cells(list, 0, 0, 8), " <empty>");
  for (uint16_t key :
       {uint16_t{kKeyDown}, uint16_t{kKeyUp}, uint16_t{kKeyPgDn}, uint16_t{kKeyCtrlPgDn}, uint16_t{kKeySpace}})
    ui_.Key(key);
  EXPECT_EQ(policy_.reported.size(), 1u);
  EXPECT_EQ(list.Range(), 0);
}

TEST_F(KeyBrowserTest, SpaceMakesTheLineTheCurrentRecordAndRepaintsBufferWindows) {
  KeyBrowserWindow* browser = Browse(30);
  BufferWindow* data = OpenDataBufferWindow(ui_.App(), file_);
  ASSERT_NE(data, nullptr);
  data->MoveTo(0, 0);
  browser->Select();
  for (int i = 0; i < 6; ++i) ui_.Key(kKeyDown);
  ui_.Key(kKeySpace);
  EXPECT_EQ(ui_.Cells(*data->AsciiPane(), 0, 0, 8), "00000007");
  EXPECT_EQ(ui_.Cells(*data->AsciiPane(), 0, 12, 8), "Record 7");
  // The record is the current one: Get Next goes on from it.
  file_.GetRecord(RM_OP_GET_NEXT, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file_.DataBuffer()), 8), "00000008");

  // A double click selects the line under the mouse.
  ui_.Click(browser->List()->MakeGlobal({3, 2}));
  ui_.Click(browser->List()->MakeGlobal({3, 2}), true);
  EXPECT_EQ(FocusedNumber(*browser->List()), 3);
  EXPECT_EQ(ui_.Cells(*data->AsciiPane(), 0, 0, 8), "00000003");
}

TEST_F(KeyBrowserTest, TheBusyNoticeIsInFrontWhileRecordsAreRead) {
  BusyNoticeWindow* notice = FindBusyNotice(&ui_.Desktop());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(InsertBusyNotice(ui_.Desktop()), notice);
  EXPECT_EQ(notice->GetBounds(), Rect(0, 0, 12, 3));
  EXPECT_FALSE(notice->GetState(StateFlag::kVisible));
  int seen = 0;
  int shown_in_front = 0;
  std::string shown_text;
  policy_.on_call = [&] {
    ++seen;
    if (notice->GetState(StateFlag::kVisible) && ui_.Desktop().Front() == notice) ++shown_in_front;
    shown_text = ui_.Cells(*notice, 1, 1, 10);
  };
  OpenNumbered(250);
  seen = shown_in_front = 0;
  KeyBrowserWindow* w = Browser();
  EXPECT_GT(seen, 200);
  EXPECT_EQ(shown_in_front, seen);
  EXPECT_FALSE(notice->GetState(StateFlag::kVisible));
  EXPECT_NE(ui_.Desktop().Current(), notice);
  EXPECT_EQ(ui_.Desktop().Current(), w);

  FocusIndex(*w->List(), 99);
  seen = shown_in_front = 0;
  ui_.Key(kKeyDown);
  EXPECT_EQ(seen, 1 + 29 + 29);
  EXPECT_EQ(shown_in_front, seen);
  EXPECT_FALSE(notice->GetState(StateFlag::kVisible));
  EXPECT_EQ(shown_text, "Working...");
}

TEST_F(KeyBrowserTest, PrintingTheKeyBrowserWritesNothing) {
  KeyBrowserWindow* w = Browse(5);
  ASSERT_EQ(ui_.Desktop().Current(), w);
  MemoryPrintFile out;
  {
    ScopedPrintFile bound(out);
    Message(ui_.Desktop().Current(), EventKind::kBroadcast, cmPrintView, nullptr);
  }
  EXPECT_EQ(out.writes, 0);
  EXPECT_EQ(out.output, "");
}

TEST_F(KeyBrowserTest, BuffersChangedDoesNotReloadTheBrowser) {
  KeyBrowserWindow* w = Browse(5);
  policy_.calls = 0;
  ui_.Broadcast(cmBuffersChanged);
  EXPECT_EQ(policy_.calls, 0);
  EXPECT_EQ(w->List()->Range(), 5);
}

TEST_F(KeyBrowserTest, LongLinesScrollToTheir255thCharacter) {
  // Two keys of 200 and 120 characters: a 322-character line, cut at 255.
  const std::string path = testing::ScratchDirectory() + "/wide.dat";
  {
    record::ErrorPolicy p;
    record::KeyedFile f(path, &p);
    f.AddKeySegment(1, 200, RM_KEY_EXTENDED_TYPE, RM_TYPE_STRING, 0);
    f.AddKeySegment(201, 120, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES, RM_TYPE_STRING, 0);
    f.Create(0, 320, 1024, 0, 0);
    ASSERT_EQ(f.Status(), 0);
    f.Open(RM_MODE_NORMAL, "");
    for (int i = 0; i < 320; ++i) f.DataBuffer()[i] = static_cast<uint8_t>('a' + i % 26);
    f.SetRecordLength(320);
    f.Insert();
    ASSERT_EQ(f.Status(), 0);
    f.Close();
  }
  file_.Init(path, &policy_);
  file_.Open(RM_MODE_NORMAL, "");
  KeyBrowserWindow* w = OpenKeyBrowserWindow(ui_.App(), file_);
  KeyBrowserList& list = *w->List();
  ASSERT_EQ(list.Range(), 1);
  const std::string& text = list.Cache()[0].text;
  ASSERT_EQ(text.size(), 255u);
  EXPECT_EQ(text[200], ' ');
  EXPECT_EQ(text[254], static_cast<char>('a' + (200 + 53) % 26));

  ScrollBar* h = list.HScrollBar();
  ASSERT_NE(h, nullptr);
  h->SetValue(1000);
  const int width = list.Size().x;
  EXPECT_EQ(ui_.CellAt(list, width - 1, 0), static_cast<char32_t>(text[254]));
  EXPECT_EQ(ui_.CellAt(list, 1, 0), static_cast<char32_t>(text[255 - (width - 1)]));
  // A wider window keeps the last character reachable.
  w->GrowTo(70, 16);
  h->SetValue(1000);
  EXPECT_EQ(ui_.CellAt(list, list.Size().x - 1, 0), static_cast<char32_t>(text[254]));
}

}  // namespace
}  // namespace moldar::views
