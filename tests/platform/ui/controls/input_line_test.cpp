#include "platform/ui/input_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

// One thing typed: a text (each character a key) or a key with shift bits.
struct Stroke {
  std::string text;
  uint16_t code = 0;
  uint8_t shift = 0;
};
Stroke T(std::string s) { return {std::move(s), 0, 0}; }
Stroke K(uint16_t code) { return {{}, code, 0}; }
Stroke S(uint16_t code) { return {{}, code, kLeftShift}; }

class InputLineTest : public testing::ControlsTest {
 protected:
  // A dialog at the desktop's top left with one line of 10 cells (8 shown
  // characters) at dialog (2, 2), that is screen (2, 3).
  InputLine* MakeLine(int max_len, int width = 10) {
    auto d = std::make_unique<Dialog>(Rect(0, 0, 40, 8), "Edit");
    line_ = d->Make<InputLine>(Rect(2, 2, 2 + width, 3), max_len);
    dialog_ = Show(std::move(d));
    return line_;
  }
  void Play(const std::vector<Stroke>& strokes) {
    for (const Stroke& s : strokes) {
      if (!s.text.empty())
        Type(s.text);
      else
        Key(s.code, s.shift);
    }
    Pump();
  }
  std::string LineCells() const { return Cells(2, 3, line_->Size().x); }

  Dialog* dialog_ = nullptr;
  InputLine* line_ = nullptr;
};

struct EditCase {
  const char* name;
  std::vector<Stroke> strokes;
  std::string text;
  int cursor;
};

TEST_F(InputLineTest, EditingKeys) {
  const std::vector<EditCase> cases = {
      {"typing", {T("hello")}, "hello", 5},
      {"backspace", {T("hello"), K(kKeyBack)}, "hell", 4},
      {"backspace at start", {T("ab"), K(kKeyHome), K(kKeyBack)}, "ab", 0},
      {"home then del", {T("hello"), K(kKeyHome), K(kKeyDel)}, "ello", 0},
      {"del at end", {T("hello"), K(kKeyDel)}, "hello", 5},
      {"left then backspace", {T("hello"), K(kKeyLeft), K(kKeyLeft), K(kKeyBack)}, "helo", 2},
      {"insert in front", {T("hello"), K(kKeyHome), T("X")}, "Xhello", 1},
      {"end after home", {T("hello"), K(kKeyHome), K(kKeyEnd), T("!")}, "hello!", 6},
      {"overwrite", {T("hello"), K(kKeyLeft), K(kKeyIns), T("YZ")}, "hellYZ", 6},
      {"overwrite off again", {T("ab"), K(kKeyHome), K(kKeyIns), K(kKeyIns), T("X")}, "Xab", 1},
      {"word left, select to end, type",
       {T("hello world"), K(kKeyCtrlLeft), S(kKeyEnd), T("there")},
       "hello there",
       11},
      {"word right", {T("one two three"), K(kKeyHome), K(kKeyCtrlRight), T("X")}, "one Xtwo three", 5},
      {"select to start, backspace", {T("hello"), S(kKeyHome), K(kKeyBack)}, "", 0},
      {"shift right then type", {T("abc"), K(kKeyHome), S(kKeyRight), S(kKeyRight), T("Z")}, "Zc", 1},
      {"selection then del", {T("abcd"), S(kKeyLeft), S(kKeyLeft), K(kKeyDel)}, "ab", 2},
      {"moving drops the selection", {T("abc"), S(kKeyLeft), K(kKeyLeft), T("X")}, "aXbc", 2},
      {"ctrl-y clears", {T("hello"), K(0x1519)}, "", 0},
      {"wordstar left and del", {T("abc"), K(0x1F13), K(0x1F13), K(0x2207)}, "ac", 1},
      {"control characters are not typed",
       {T("a\x02"
          "b")},
       "ab",
       2},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeLine(40);
    Play(c.strokes);
    EXPECT_EQ(line_->Text(), c.text);
    EXPECT_EQ(line_->CursorPos(), c.cursor);
    View::Destroy(dialog_);
    View::FlushDestroyed();
  }
}

TEST_F(InputLineTest, FocusSelectsAllSoTypingReplacesTheText) {
  auto d = std::make_unique<Dialog>(Rect(0, 0, 40, 8), "Two");
  auto owned_first = std::make_unique<InputLine>(Rect(2, 2, 20, 3), 30);
  auto* first = owned_first.get();
  auto owned_second = std::make_unique<InputLine>(Rect(2, 4, 20, 5), 30);
  auto* second = owned_second.get();
  d->Insert(std::move(owned_first));
  d->Insert(std::move(owned_second));
  first->Select();
  Show(std::move(d));
  second->SetText("old text");
  EXPECT_FALSE(second->HasSelection());
  Key(kKeyTab);
  Pump();
  ASSERT_TRUE(second->GetState(StateFlag::kFocused));
  EXPECT_EQ(second->SelStart(), 0);
  EXPECT_EQ(second->SelEnd(), 8);
  // The selection shows in the selection colour.
  EXPECT_EQ(Attr(3, 5), DialogAttr(20));
  Type("new");
  Pump();
  EXPECT_EQ(second->Text(), "new");
  // Leaving the line drops the selection and shows the text's start.
  Key(kKeyTab);
  Pump();
  EXPECT_FALSE(second->HasSelection());
  EXPECT_EQ(second->CursorPos(), 0);
}

TEST_F(InputLineTest, MaximumLengthCountsUtf8Bytes) {
  MakeLine(5);
  Play({T("abcdefg")});
  EXPECT_EQ(line_->Text(), "abcde");
  Play({K(0x1519), T("ééé")});  // two bytes each: the third does not fit
  EXPECT_EQ(line_->Text(), "éé");
  Play({T("ab")});
  EXPECT_EQ(line_->Text(), "ééa");
  // Replacing a selection may make room.
  Play({S(kKeyHome), T("xyz")});
  EXPECT_EQ(line_->Text(), "xyz");
  line_->SetText("0123456789");
  EXPECT_EQ(line_->Text(), "01234");
  line_->SetText("aé€");  // 1 + 2 + 3 bytes: the euro sign would pass 5
  EXPECT_EQ(line_->Text(), "aé");
}

TEST_F(InputLineTest, LongTextScrollsWithArrowsAtTheEdges) {
  MakeLine(40);
  Play({T("abcdefghijklmnop")});
  // 8 cells show the last 8 characters; the cursor after the last one
  // stands on the right arrow's cell.
  EXPECT_EQ(LineCells(), "◄ijklmnop ");
  EXPECT_EQ(line_->FirstPos(), 8);
  EXPECT_EQ(t_.CursorPos(), (term::Point{11, 3}));
  EXPECT_EQ(Attr(2, 3), DialogAttr(21));  // the arrow colour
  Play({K(kKeyHome)});
  EXPECT_EQ(LineCells(), " abcdefgh►");
  EXPECT_EQ(t_.CursorPos(), (term::Point{3, 3}));
  // The cursor may reach the arrow's cell; one step further scrolls by one.
  Play({K(kKeyEnd), K(kKeyHome)});
  for (int i = 0; i < 8; ++i) Key(kKeyRight);
  Pump();
  EXPECT_EQ(line_->FirstPos(), 0);
  EXPECT_EQ(t_.CursorPos(), (term::Point{11, 3}));
  Play({K(kKeyRight)});
  EXPECT_EQ(line_->FirstPos(), 1);
  EXPECT_EQ(LineCells(), "◄bcdefghi►");
  // Deleting from the end pulls hidden text back into view.
  Play({K(kKeyEnd), K(kKeyBack), K(kKeyBack), K(kKeyBack), K(kKeyBack), K(kKeyBack), K(kKeyBack), K(kKeyBack),
        K(kKeyBack)});
  EXPECT_EQ(line_->Text(), "abcdefgh");
  EXPECT_EQ(LineCells(), " abcdefgh ");
  EXPECT_EQ(t_.CursorPos(), (term::Point{11, 3}));
}

// A value that fills the shown cells exactly (a 3-digit number in a line of
// 5 cells, 4 digits in 6) shows whole when the dialog puts it in and selects
// it; only a longer one hides its start.
TEST_F(InputLineTest, TextThatFillsTheLineShowsWholeWhenSelected) {
  struct FillCase {
    int width;
    const char* text;
    const char* cells;
    int first_pos;
  };
  const FillCase cases[] = {
      {5, "123", " 123 ", 0},  {6, "4096", " 4096 ", 0}, {7, "16384", " 16384 ", 0},
      {5, "1234", "◄234 ", 1}, {5, "12", " 12  ", 0},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.text);
    MakeLine(8, c.width);
    line_->SetText(c.text);
    line_->SelectAll(true);
    Pump();
    EXPECT_EQ(LineCells(), c.cells);
    EXPECT_EQ(line_->FirstPos(), c.first_pos);
    EXPECT_EQ(line_->SelEnd(), static_cast<int>(std::strlen(c.text)));
    // The cursor follows the last character, on the arrow's cell at most.
    EXPECT_EQ(t_.CursorPos(), (term::Point{2 + 1 + static_cast<int>(std::strlen(c.text)) - c.first_pos, 3}));
    View::Destroy(dialog_);
    View::FlushDestroyed();
  }
}

TEST_F(InputLineTest, MaskedLineShowsStarsButKeepsTheText) {
  MakeLine(8)->masked = true;
  Play({T("s3cr")});
  EXPECT_EQ(LineCells(), " ****     ");
  EXPECT_EQ(line_->Text(), "s3cr");
}

TEST_F(InputLineTest, MouseClickPlacesTheCursorAndDoubleClickSelectsAll) {
  MakeLine(40);
  Play({T("abcdef")});
  Click({5, 3});  // line column 3: before the third character
  Pump();
  EXPECT_EQ(line_->CursorPos(), 2);
  EXPECT_FALSE(line_->HasSelection());
  Play({T("X")});
  EXPECT_EQ(line_->Text(), "abXcdef");
  Click({4, 3}, true);
  Pump();
  EXPECT_EQ(line_->SelEnd() - line_->SelStart(), 7);
  Play({T("new")});
  EXPECT_EQ(line_->Text(), "new");
}

TEST_F(InputLineTest, TextIsCutToMaxLenBytesAndCopiesOutAsUtf8) {
  MakeLine(8);
  line_->SetText("abc");
  line_->SelectAll(true);
  EXPECT_EQ(line_->Text(), "abc");
  EXPECT_EQ(line_->SelEnd(), 3);
  // A longer text keeps its first MaxLen() bytes only.
  line_->SetText(std::string(9, 'y'));
  EXPECT_EQ(line_->Text(), "yyyyyyyy");
  line_->SetText("héllo");
  char out[9];
  std::memset(out, 'z', sizeof out);
  ASSERT_EQ(line_->CopyUtf8(out, sizeof out), 6u);
  EXPECT_EQ(std::string(out, 6), "héllo");
  EXPECT_EQ(out[6], 'z');                  // nothing written past the text
  EXPECT_EQ(line_->CopyUtf8(out, 2), 1u);  // "h", not half of "é"
}

}  // namespace
}  // namespace moldar::ui
