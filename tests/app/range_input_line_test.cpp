// Number input lines with limits, in a dialog run on a headless terminal.
#include "widgets/range_input_line.h"

#include <gtest/gtest.h>

#include <memory>

#include "app_test_support.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"

namespace moldar::app {
namespace {

using testing::ScriptTerminal;

// Checks how number input lines filter typing, convert text and enforce limits, by running a
// dialog on a scripted terminal. MakeDialog puts one line and two buttons on the desktop and
// leaves the dialog in dialog_, which Run executes. Type and Key only queue input, so a test
// queues its keys before Run. Once they are used up the terminal supplies Esc, which ends a dialog
// that is still open.
class RangeInputLineTest : public ::testing::Test {
 protected:
  void SetUp() override { app_.Init(); }

  // A dialog with the line and OK / Cancel buttons; the line has the focus.
  template <class Line>
  Line* MakeDialog(int max_len, int32_t min, int32_t max, const char* name = "Interrupt") {
    auto dialog = std::make_unique<ui::Dialog>(ui::Rect(0, 0, 40, 8), "Test");
    auto* line = dialog->Make<Line>(ui::Rect(2, 2, 20, 3), max_len, min, max, name);
    dialog->Make<ui::Button>(ui::Rect(2, 4, 12, 6), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
    dialog->Make<ui::Button>(ui::Rect(14, 4, 26, 6), "Cancel", ui::cmCancel, ui::ButtonFlag::kNormal);
    line->Select();
    // The desktop owns the dialog from here on; dialog_ and the returned line are plain pointers
    // that die with it.
    dialog_ = app_.GetDesktop()->Insert(std::move(dialog));
    return line;
  }
  void Type(const std::string& text) { terminal_.PushText(text); }
  void Key(uint16_t code) { terminal_.PushKey(code); }
  uint16_t Run() { return app_.GetDesktop()->ExecView(dialog_); }

  // Declared before app_, which takes a reference to it: members are built in this order and
  // destroyed in reverse.
  ScriptTerminal terminal_{80, 25};
  ui::Application app_{terminal_};
  ui::Dialog* dialog_ = nullptr;
};

TEST_F(RangeInputLineTest, DecimalLineTakesDigitsOnly) {
  auto* line = MakeDialog<widgets::RangeInputLine>(10, 0, 0);
  // Only 1 and 2 get through; the letters, the dollar, the minus and the space are dropped as they
  // are typed.
  Type("1a$- 2B");
  Key(text::kKeyEnter);
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(line->Text(), "12");
  EXPECT_EQ(line->Number(), 12);
}

TEST_F(RangeInputLineTest, HexDollarTypedAfterTheDigitsGoesInFront) {
  auto* line = MakeDialog<widgets::HexRangeInputLine>(3, 0, 255);
  // The dollar moves to the front, so the text reads as hex: 7 * 16 + 11 = 123.
  Type("7B$");
  Key(text::kKeyEnter);
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(line->Text(), "$7B");
  EXPECT_EQ(line->Number(), 123);
  EXPECT_EQ(line->ConvertError, 0);
  EXPECT_FALSE(terminal_.Showed("must be from"));
}

TEST_F(RangeInputLineTest, HexDigitsWithoutDollarAreRefused) {
  auto* line = MakeDialog<widgets::HexRangeInputLine>(3, 0, 255);
  Type("7B");
  Key(text::kKeyEnter);  // refused: the message box comes; Esc closes it, Esc cancels
  EXPECT_EQ(Run(), ui::cmCancel);
  EXPECT_TRUE(terminal_.Showed("Interrupt must be from 0 to 255."));
  // ConvertError is 0 after a good conversion; here B, the second character, is no decimal digit.
  EXPECT_EQ(line->ConvertError, 2);
  // The text was selected for retyping.
  EXPECT_EQ(line->SelStart(), 0);
  EXPECT_EQ(line->SelEnd(), 2);
}

TEST_F(RangeInputLineTest, DollarOverASelectionReplacesIt) {
  auto* line = MakeDialog<widgets::HexRangeInputLine>(3, 0, 255);
  line->SetNumber(5);  // "5", selected
  // With "5" selected the dollar takes its place instead of going in front of it, which leaves
  // room for 7B within the three characters.
  Type("$7B");
  Key(text::kKeyEnter);
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(line->Text(), "$7B");
}

TEST_F(RangeInputLineTest, EmptyTextReadsZeroAndShowsIt) {
  auto* line = MakeDialog<widgets::RangeInputLine>(5, 0, 10);
  Key(text::kKeyEnter);
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(line->Number(), 0);
  EXPECT_EQ(line->Text(), "0");

  // The first dialog stays on the desktop, but dialog_ now points to this one, so Run executes the
  // new line.
  auto* hex = MakeDialog<widgets::HexRangeInputLine>(3, 0, 10);
  Type("$");
  Key(text::kKeyEnter);
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(hex->Text(), "0");  // "$" alone reads as 0
}

TEST_F(RangeInputLineTest, OutOfRangeWithAndWithoutAcceptance) {
  // Each row gives limits, typed text and AcceptOutOfRange, then the expected closing command and
  // whether the range message appears. Equal limits of 0 switch the check off, so 99999 passes
  // there.
  struct Case {
    int32_t min, max;
    const char* text;
    bool accept;
    uint16_t result;
    bool message;
  } cases[] = {
      {1, 4096, "5000", true, ui::cmOK, true},       // reported, then accepted
      {1, 4096, "5000", false, ui::cmCancel, true},  // stays open until cancelled
      {0, 255, "300", false, ui::cmCancel, true},   {0, 255, "255", false, ui::cmOK, false},
      {0, 0, "99999", false, ui::cmOK, false},   // no range
      {1, 4096, "", false, ui::cmCancel, true},  // empty is 0, below the range
  };
  for (const Case& c : cases) {
    terminal_.ClearShown();
    auto* line = MakeDialog<widgets::RangeInputLine>(5, c.min, c.max, "Length");
    line->AcceptOutOfRange = c.accept;
    Type(c.text);
    Key(text::kKeyEnter);
    EXPECT_EQ(Run(), c.result) << c.text;
    const std::string message = "Length must be from " + std::to_string(c.min) + " to " + std::to_string(c.max) + ".";
    EXPECT_EQ(terminal_.Showed(message), c.message) << c.text;
    // Remove hands the dialog back and done destroys it at the end of the pass, so line must not
    // be used after this.
    std::unique_ptr<ui::View> done = app_.GetDesktop()->Remove(dialog_);
  }
}

TEST_F(RangeInputLineTest, CancelAlwaysCloses) {
  MakeDialog<widgets::RangeInputLine>(5, 0, 255, "Field");
  // 999 is above 255, yet Esc closes without the range check that Enter would bring.
  Type("999");
  Key(text::kKeyEsc);
  EXPECT_EQ(Run(), ui::cmCancel);
  EXPECT_FALSE(terminal_.Showed("must be from"));
}

TEST_F(RangeInputLineTest, SetNumberOutsideTheLimitsShowsZeroSelected) {
  auto* line = MakeDialog<widgets::RangeInputLine>(5, 10, 20, "Field");
  // 50 is above 20, so the line falls back to 0, even though 0 is itself below the minimum of 10.
  line->SetNumber(50);
  EXPECT_EQ(line->Text(), "0");
  line->SetNumber(15);
  EXPECT_EQ(line->Text(), "15");
  EXPECT_EQ(line->SelStart(), 0);
  EXPECT_EQ(line->SelEnd(), 2);
  // A field name of 30 characters is cut to 20.
  EXPECT_EQ(widgets::RangeInputLine(ui::Rect(0, 0, 5, 1), 5, 0, 0, std::string(30, 'n')).FieldName.size(), 20u);
}

}  // namespace
}  // namespace moldar::app
