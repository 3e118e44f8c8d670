// The buffer window on plain memory: layout, cursor, editing, the data
// length, repainting of other windows, focus, and the printed dump.
#include "views/buffer_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "platform/ui/scroll_bar.h"
#include "support/view_harness.h"
#include "views/broadcasts.h"
#include "views/buffer_pane.h"
#include "views/pinned_scroll_bar.h"
#include "views/position_indicator.h"
#include "views/print_file.h"

namespace moldar::views {
namespace {

using namespace moldar::ui;
using testing::MemoryPrintFile;
using testing::UiHarness;

// Drives a BufferWindow through a UI harness: keys, clicks and broadcasts go in, and the tests
// read back the drawn cells, the cursor, the scroll position and the bytes themselves. The window
// gets a pointer to the test's memory and edits it in place, so an edit can be checked directly in
// the vector. Its hex and ASCII panes show the same 20 bytes a row and share one scroll position
// and one current byte, which is why many tests act on one pane and check the other. The last
// tests capture the printed dump in memory.
class BufferWindowTest : public ::testing::Test {
 protected:
  // A window over `bytes` (kept by the fixture), inserted into the desktop.
  BufferWindow* Open(size_t length, uint16_t* data_length = nullptr) {
    // There is one fixture buffer, and resizing it may move its storage away from a window already
    // open on it. A test that needs a second window passes its own vector to OpenOn.
    buffer_.resize(length);
    // Byte i is the letter i % 26, so the content of a row can be computed: row 1 starts at byte
    // 20, a 'U'.
    for (size_t i = 0; i < length; ++i) buffer_[i] = static_cast<uint8_t>('A' + i % 26);
    return OpenOn(buffer_, data_length);
  }
  BufferWindow* OpenOn(std::vector<uint8_t>& bytes, uint16_t* data_length = nullptr) {
    // The length is passed in 16 bits, so a vector of more than 65535 bytes would arrive with a
    // wrapped length.
    auto owned_w = std::make_unique<BufferWindow>("Data Buffer: test.dat", bytes.data(),
                                                  static_cast<uint16_t>(bytes.size()), data_length);
    // The raw pointer is taken first because the unique_ptr is empty once it has been moved into
    // the desktop.
    auto* w = owned_w.get();
    EXPECT_EQ(ui_.App().InsertWindow(std::move(owned_w)), w);
    return w;
  }
  // Reads 13 cells of the bottom frame row from column 2. A short number leaves frame characters
  // at the end, which the expected strings therefore include.
  std::string Indicator(const BufferWindow& w) { return ui_.Cells(w, w.Size().y - 1, 2, 13); }
  // The cell the pane's cursor is on, as the user sees it.
  static Point CursorOf(const BufferPane& pane) { return pane.Cursor(); }
  void ClickPane(const BufferPane& pane, int x, int y) { ui_.Click(pane.MakeGlobal({x, y})); }

  UiHarness ui_;
  std::vector<uint8_t> buffer_;
};

TEST_F(BufferWindowTest, ThirtyByteBufferShowsFourRowsWithDotsPastTheEnd) {
  BufferWindow* w = Open(30);
  EXPECT_EQ(w->Size(), (Point{63, 6}));
  const BufferPane& hex = *w->HexPane();
  const BufferPane& ascii = *w->AsciiPane();
  EXPECT_EQ(hex.Size(), (Point{40, 4}));
  EXPECT_EQ(ascii.Size(), (Point{20, 4}));
  EXPECT_EQ(hex.GetBounds().a.x, 1);
  EXPECT_EQ(ascii.GetBounds().a.x, 42);
  EXPECT_EQ(ui_.Cells(hex, 0), "4142434445464748494A4B4C4D4E4F5051525354");
  EXPECT_EQ(ui_.Cells(ascii, 0), "ABCDEFGHIJKLMNOPQRST");
  // Row 1 holds bytes 20 to 29; the ten missing bytes show as two dots each here and one dot each
  // in the ASCII pane.
  EXPECT_EQ(ui_.Cells(hex, 1), "55565758595A41424344....................");
  EXPECT_EQ(ui_.Cells(ascii, 1), "UVWXYZABCD..........");
  EXPECT_EQ(ui_.Cells(hex, 2), std::string(40, '.'));
  EXPECT_EQ(ui_.Cells(ascii, 3), std::string(20, '.'));
  // The frame draws the line between the panes.
  for (int y = 1; y < 5; ++y) EXPECT_EQ(ui_.CellAt(*w, 41, y), U'│') << y;

  // The cursor may enter the dot rows; typing there changes nothing.
  const std::vector<uint8_t> before = buffer_;
  for (int i = 0; i < 3; ++i) ui_.Key(kKeyDown);
  EXPECT_EQ(CursorOf(hex), (Point{0, 3}));
  // Row 3 starts at byte 60, and the indicator counts from one.
  EXPECT_EQ(Indicator(*w), " Pos : 61 ═══");
  ui_.Type('7');
  ui_.Key(kKeyTab);
  ui_.Type('x');
  EXPECT_EQ(buffer_, before);
  EXPECT_EQ(ui_.Cells(hex, 3), std::string(40, '.'));
}

TEST_F(BufferWindowTest, FullDataBufferEndsPastTheLastByte) {
  BufferWindow* w = Open(16384);
  EXPECT_EQ(w->Size(), (Point{63, 17}));
  BufferPane& hex = *w->HexPane();
  // 16384 bytes at 20 a row take 819 full rows and one partial row.
  EXPECT_EQ(hex.Limit().y, 820);
  EXPECT_EQ(Indicator(*w), " Pos : 1 ════");

  ui_.Key(kKeyCtrlPgDn);
  // 15 rows are visible, so the last page starts at 820 - 15 = 805.
  EXPECT_EQ(hex.Delta().y, 805);
  EXPECT_EQ(w->AsciiPane()->Delta().y, 805);
  EXPECT_EQ(w->VerticalScrollBar()->Value(), 805);
  EXPECT_EQ(CursorOf(hex), (Point{39, 14}));
  EXPECT_EQ(CursorOf(*w->AsciiPane()), (Point{19, 14}));
  // The cursor stands on the last cell of the last row, not on the last byte: 819 * 20 + 19 + 1 =
  // 16400.
  EXPECT_EQ(Indicator(*w), " Pos : 16400 ");
  // Row 805 starts at byte 16100; row 819 holds the last four bytes.
  EXPECT_EQ(ui_.Cells(*w->AsciiPane(), 0, 0, 1), std::string(1, static_cast<char>('A' + 16100 % 26)));
  EXPECT_EQ(ui_.Cells(*w->AsciiPane(), 14).substr(4), std::string(16, '.'));

  const std::vector<uint8_t> before = buffer_;
  // This cell lies past byte 16383, so the key must neither write nor move the cursor.
  ui_.Type('A');
  EXPECT_EQ(buffer_, before);
  EXPECT_EQ(CursorOf(hex), (Point{39, 14}));

  ui_.Key(kKeyCtrlPgUp);
  EXPECT_EQ(hex.Delta().y, 0);
  EXPECT_EQ(CursorOf(hex), (Point{0, 0}));
  EXPECT_EQ(Indicator(*w), " Pos : 1 ════");
}

TEST_F(BufferWindowTest, TwoHexDigitsMakeAByteAndTheCursorMovesOnInBothPanes) {
  BufferWindow* w = Open(60);
  buffer_[0] = 0x00;
  ui_.Type('4');
  // The first digit replaces the high nibble at once; the byte does not wait for its second digit.
  EXPECT_EQ(buffer_[0], 0x40);
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{1, 0}));
  ui_.Type('1');
  EXPECT_EQ(buffer_[0], 0x41);
  EXPECT_EQ(ui_.Cells(*w->AsciiPane(), 0, 0, 1), "A");
  EXPECT_EQ(ui_.Cells(*w->HexPane(), 0, 0, 2), "41");
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{2, 0}));
  // The hex cursor moves a nibble at a time and the ASCII cursor a byte, so hex column 2 matches
  // ASCII column 1.
  EXPECT_EQ(CursorOf(*w->AsciiPane()), (Point{1, 0}));
  EXPECT_EQ(Indicator(*w), " Pos : 2 ════");
  // Lower-case digits count; the high nibble keeps the low one.
  buffer_[1] = 0x0C;
  ui_.Type('f');
  EXPECT_EQ(buffer_[1], 0xFC);
  // Keys that are no hex digit change nothing.
  const std::vector<uint8_t> before = buffer_;
  for (char c : {'g', 'G', ' ', 'z', '\r'}) ui_.Type(c);
  EXPECT_EQ(buffer_, before);
}

TEST_F(BufferWindowTest, LowNibbleAtRowEndMovesToTheNextRow) {
  BufferWindow* w = Open(60);
  ClickPane(*w->HexPane(), 39, 0);
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{39, 0}));
  EXPECT_EQ(CursorOf(*w->AsciiPane()), (Point{19, 0}));
  const uint8_t old = buffer_[19];
  ui_.Type('e');
  // Column 39 is the low nibble of byte 19, a 'T': 0x54 becomes 0x5E.
  EXPECT_EQ(buffer_[19], (old & 0xF0) | 0x0E);
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{0, 1}));
  EXPECT_EQ(CursorOf(*w->AsciiPane()), (Point{0, 1}));
  EXPECT_EQ(Indicator(*w), " Pos : 21 ═══");
}

TEST_F(BufferWindowTest, TypingOnTheLastCellOfTheLastPageStays) {
  BufferWindow* w = Open(400);
  ui_.Key(kKeyTab);  // the ASCII pane
  ui_.Key(kKeyCtrlPgDn);
  BufferPane& ascii = *w->AsciiPane();
  // 400 bytes fill exactly 20 rows, so the last page starts at row 5 and its last cell is byte
  // 399, with no dots after it.
  EXPECT_EQ(ascii.Delta().y, 5);
  EXPECT_EQ(CursorOf(ascii), (Point{19, 14}));
  ui_.Type('z');
  EXPECT_EQ(buffer_[399], 'z');
  EXPECT_EQ(ascii.Delta().y, 5);
  // The byte is stored, but there is no next cell, so the cursor must not move on or scroll.
  EXPECT_EQ(CursorOf(ascii), (Point{19, 14}));
  EXPECT_EQ(Indicator(*w), " Pos : 400 ══");
}

TEST_F(BufferWindowTest, AsciiPaneStoresEveryCharacterButTab) {
  struct Case {
    uint16_t key;
    uint8_t stored;
  };
  // The low byte of the key code is what gets stored: 0x1E01 gives 01 and 0x1E61 gives 'a',
  // whatever the high byte.
  const Case cases[] = {{kKeyEnter, 0x0D},      {kKeyBack, 0x08}, {kKeyEsc, 0x1B}, {0x1E01, 0x01} /* Ctrl-A */,
                        {0x0082, 0x82} /* é */, {0x3920, 0x20},   {0x1E61, 'a'}};
  BufferWindow* w = Open(40);
  ui_.Key(kKeyTab);
  EXPECT_TRUE(w->AsciiPane()->GetState(StateFlag::kSelected));
  EXPECT_EQ(buffer_[0], 'A');  // Tab stored nothing
  for (size_t i = 0; i < std::size(cases); ++i) {
    ui_.Key(cases[i].key);
    // Each stored character moves the cursor one byte on, so key i lands in byte i.
    EXPECT_EQ(buffer_[i], cases[i].stored) << i;
  }
  EXPECT_EQ(CursorOf(*w->AsciiPane()), (Point{7, 0}));
  // A key without a character is not data.
  const std::vector<uint8_t> before = buffer_;
  ui_.Key(kKeyF1);
  // The low byte is zero here, which counts as no character and not as a NUL to store.
  ui_.Key(0x2D00);  // Alt-X
  EXPECT_EQ(buffer_, before);
  // Shift+Tab and Tab move the focus between the panes.
  ui_.Key(kKeyShiftTab);
  EXPECT_TRUE(w->HexPane()->GetState(StateFlag::kSelected));
  ui_.Key(kKeyTab);
  EXPECT_TRUE(w->AsciiPane()->GetState(StateFlag::kSelected));
  EXPECT_EQ(buffer_, before);
}

TEST_F(BufferWindowTest, EditingPastTheDataLengthExtendsIt) {
  struct Case {
    int x, y;  // hex cell
    uint16_t expected;
  };
  // byte 5 and byte 99 of a data length of 10
  for (const Case c : {Case{10, 0, 10}, Case{38, 4, 100}, Case{39, 4, 100}}) {
    UiHarness ui;
    std::vector<uint8_t> bytes(200, 0);
    uint16_t data_length = 10;
    auto* w = ui.App().InsertWindow(std::make_unique<BufferWindow>("Data Buffer: x", bytes.data(), 200, &data_length));
    ui.Click(w->HexPane()->MakeGlobal({c.x, c.y}));
    ui.Type('9');
    EXPECT_EQ(data_length, c.expected) << c.x << "," << c.y;
  }
  // A key buffer window has no length to extend.
  std::vector<uint8_t> key(10, 0);
  auto owned_w = std::make_unique<BufferWindow>("Key Buffer: x", key.data(), 10, nullptr);
  ui_.App().InsertWindow(std::move(owned_w));
  // With a null data length the edit still reaches the byte: 9 in the high nibble of 0 gives 0x90.
  ui_.Type('9');
  EXPECT_EQ(key[0], 0x90);
}

TEST_F(BufferWindowTest, AnEditShowsInEveryWindowOfTheBuffer) {
  // The larger screen holds both 63-column windows without overlap, so the cells of the one behind
  // can be read too.
  UiHarness ui(140, 45);
  std::vector<uint8_t> bytes(100, 'a');
  auto* back = ui.App().InsertWindow(std::make_unique<BufferWindow>("Data Buffer: x", bytes.data(), 100, nullptr));
  back->MoveTo(0, 0);
  auto* front = ui.App().InsertWindow(std::make_unique<BufferWindow>("Data Buffer: x", bytes.data(), 100, nullptr));
  front->MoveTo(70, 20);
  EXPECT_TRUE(front->GetState(StateFlag::kActive));
  EXPECT_EQ(ui.Cells(*back->AsciiPane(), 0, 0, 3), "aaa");
  ui.Type('5');
  ui.Type('A');
  // 5 and A make 0x5A, which is 'Z'; the window behind must show it without a broadcast.
  EXPECT_EQ(bytes[0], 'Z');
  EXPECT_EQ(ui.Cells(*back->AsciiPane(), 0, 0, 3), "Zaa");
  EXPECT_EQ(ui.Cells(*back->HexPane(), 0, 0, 4), "5A61");
  EXPECT_EQ(ui.Cells(*front->AsciiPane(), 0, 0, 3), "Zaa");
  // A change made elsewhere shows once cmBuffersChanged is announced.
  bytes[1] = 'Q';
  ui.Broadcast(cmBuffersChanged);
  EXPECT_EQ(ui.Cells(*back->AsciiPane(), 0, 0, 3), "ZQa");
  EXPECT_EQ(ui.Cells(*front->HexPane(), 0, 0, 4), "5A51");
}

TEST_F(BufferWindowTest, EmptyBufferShowsFourRowsOfDots) {
  std::vector<uint8_t> none;
  BufferWindow* w = OpenOn(none);
  EXPECT_EQ(w->Size(), (Point{63, 6}));
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(ui_.Cells(*w->HexPane(), y), std::string(40, '.'));
    EXPECT_EQ(ui_.Cells(*w->AsciiPane(), y), std::string(20, '.'));
  }
  // No byte lies under the cursor, and data() of an empty vector may be null, so this key must not
  // write.
  ui_.Type('1');
  ui_.Key(kKeyCtrlPgDn);
  // The cursor still reaches the end of the four dot rows: 4 * 20 = 80.
  EXPECT_EQ(Indicator(*w), " Pos : 80 ═══");
}

TEST_F(BufferWindowTest, IndicatorShowsWhileActiveAndTheScrollBarStays) {
  BufferWindow* first = Open(100);
  EXPECT_TRUE(first->Indicator()->GetState(StateFlag::kVisible));
  EXPECT_TRUE(first->VerticalScrollBar()->GetState(StateFlag::kVisible));
  // One bar scrolls both panes, so it must stay when the focus passes from one to the other and
  // back.
  ui_.Key(kKeyTab);
  EXPECT_TRUE(first->VerticalScrollBar()->GetState(StateFlag::kVisible));
  ui_.Key(kKeyTab);
  EXPECT_TRUE(first->VerticalScrollBar()->GetState(StateFlag::kVisible));

  std::vector<uint8_t> other(10, 0);
  BufferWindow* second = OpenOn(other);
  EXPECT_FALSE(first->Indicator()->GetState(StateFlag::kVisible));
  EXPECT_TRUE(first->VerticalScrollBar()->GetState(StateFlag::kVisible));
  EXPECT_TRUE(second->Indicator()->GetState(StateFlag::kVisible));
  first->Select();
  EXPECT_TRUE(first->Indicator()->GetState(StateFlag::kVisible));
  EXPECT_FALSE(second->Indicator()->GetState(StateFlag::kVisible));
}

TEST_F(BufferWindowTest, IndicatorShowsItsValue) {
  BufferWindow* w = Open(100);
  PositionIndicator& indicator = *w->Indicator();
  EXPECT_EQ(indicator.Value(), 1);
  indicator.SetValue(77);
  EXPECT_EQ(indicator.Value(), 77);
  EXPECT_EQ(Indicator(*w), " Pos : 77 ═══");
  // Dragging the window draws the indicator in single lines.
  w->SetState(StateFlag::kDragging, true);
  EXPECT_EQ(Indicator(*w), " Pos : 77 ───");
  w->SetState(StateFlag::kDragging, false);
  EXPECT_EQ(Indicator(*w), " Pos : 77 ═══");
}

TEST_F(BufferWindowTest, ScrollBarMovesTheTextUnderAStillCursor) {
  BufferWindow* w = Open(16384);
  ClickPane(*w->HexPane(), 4, 3);
  w->VerticalScrollBar()->SetValue(100);
  EXPECT_EQ(w->HexPane()->Delta().y, 100);
  EXPECT_EQ(w->AsciiPane()->Delta().y, 100);
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{4, 3}));
  EXPECT_EQ(CursorOf(*w->AsciiPane()), (Point{2, 3}));
  // Row 100 + 3, hex column 4: 103 * 20 + 2 is byte 2062, shown as 2063.
  EXPECT_EQ(Indicator(*w), " Pos : 2063 ═");
  // PgDn keeps the cursor's place, Up on the top row scrolls.
  ui_.Key(kKeyPgDn);
  EXPECT_EQ(w->HexPane()->Delta().y, 115);
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{4, 3}));
  // Three presses bring the cursor from row 3 to row 0; the fourth scrolls from 115 to 114.
  for (int i = 0; i < 4; ++i) ui_.Key(kKeyUp);
  EXPECT_EQ(w->HexPane()->Delta().y, 114);
  EXPECT_EQ(CursorOf(*w->HexPane()), (Point{4, 0}));
}

TEST_F(BufferWindowTest, OnlyItsHeightChanges) {
  BufferWindow* w = Open(16384);
  Point min, max;
  w->SizeLimits(min, max);
  EXPECT_EQ(min.x, 63);
  EXPECT_EQ(max.x, 63);
  // The requested width of 100 is held to 63, while the height of 10 is accepted and leaves 8 rows
  // inside the frame.
  w->Locate(Rect(0, 0, 100, 10));
  EXPECT_EQ(w->Size(), (Point{63, 10}));
  EXPECT_EQ(w->HexPane()->Size(), (Point{40, 8}));
  EXPECT_EQ(w->Indicator()->GetBounds().a.y, 9);
  EXPECT_EQ(w->VerticalScrollBar()->GetBounds(), Rect(62, 1, 63, 9));
}

// --- The printed dump ---------------------------------------------------------

std::string Crlf(std::initializer_list<std::string> lines) {
  std::string out;
  // The last line gets its line end too, and an empty string stands for a blank line.
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

TEST_F(BufferWindowTest, DumpOfTheWholeBuffer) {
  std::vector<uint8_t> bytes = {'H', 'i', 0x1B, 0xC4, 0x00, 0x7F, ' '};
  BufferWindow* w = OpenOn(bytes);
  MemoryPrintFile out;
  {
    // The broadcast carries no file; windows print to the one bound here, and only until the scope
    // ends.
    ScopedPrintFile bound(out);
    ui_.Broadcast(cmPrintView);  // every window that hears it prints
  }
  const std::string rule(80, '=');
  // In the text part 1B and 00 print as spaces while C4 and 7F go out unchanged; the hex part
  // keeps the real values.
  EXPECT_EQ(out.output, Crlf({rule, "ASCII :", "Hi \xC4 \x7F ", "", "HEX :", "48691BC4007F20", ""}));
  // Outside a print nothing reaches a device.
  out.output.clear();
  Message(w, EventKind::kBroadcast, cmPrintView, nullptr);
  EXPECT_EQ(out.output, "");
}

TEST_F(BufferWindowTest, DumpOfAnEmptyBufferAndAFailingDevice) {
  std::vector<uint8_t> none;
  BufferWindow* w = OpenOn(none);
  MemoryPrintFile out;
  EXPECT_TRUE(w->PrintDump(out));
  EXPECT_EQ(out.output, Crlf({std::string(80, '='), "ASCII :", "", "", "HEX :", "", ""}));

  // Fails the first write, then the second, up to the seventh. Each time the dump must return
  // false and stop right there.
  for (int fail_at = 1; fail_at <= 7; ++fail_at) {
    MemoryPrintFile failing;
    failing.fail_at = fail_at;
    EXPECT_FALSE(w->PrintDump(failing));
    EXPECT_EQ(failing.writes, fail_at) << "writing went on after the failed write";
  }
}

TEST_F(BufferWindowTest, DumpCoversTheWholeLengthNotTheVisibleRows) {
  BufferWindow* w = Open(1000);
  MemoryPrintFile out;
  ASSERT_TRUE(w->PrintDump(out));
  const std::string ascii(buffer_.begin(), buffer_.end());
  // All 1000 characters stand on one line, without a break at the row width of 20.
  EXPECT_NE(out.output.find("ASCII :\r\n" + ascii + "\r\n\r\n"), std::string::npos);
  EXPECT_NE(out.output.find("HEX :\r\n4142"), std::string::npos);
  // In order: the rule of 80, "ASCII :", 1000 characters, a blank line, "HEX :", 2000 digits and a
  // blank line, each with 2 bytes of line end.
  EXPECT_EQ(out.output.size(), 82 + 9 + 1002 + 2 + 7 + 2002 + 2);
}

}  // namespace
}  // namespace moldar::views
