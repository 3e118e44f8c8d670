#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/check_boxes.h"
#include "platform/ui/input_line.h"
#include "platform/ui/radio_buttons.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

class ClusterTest : public testing::ControlsTest {
 protected:
  // Dialog at screen (0, 1): an owner line, four radio buttons at dialog
  // (2, 3) in one column, four check boxes at dialog (2, 8) in two columns
  // of two, and OK.
  std::unique_ptr<Dialog> MakeDialog() {
    auto d = std::make_unique<Dialog>(Rect(0, 0, 60, 14), "Clusters");
    line_ = d->Make<InputLine>(Rect(2, 1, 12, 2), 8);
    radio_ = d->Make<RadioButtons>(Rect(2, 3, 31, 7),
                                   std::vector<std::string>{"Owner required", "Read Only without Owner",
                                                            "Owner Reqired / Encrypt", "Read Only / Encrypt"});
    checks_ = d->Make<CheckBoxes>(Rect(2, 8, 50, 10),
                                  std::vector<std::string>{"~D~uplicate", "~M~odifiable", "~N~ull", "~S~egmented"});
    d->Make<Button>(Rect(40, 11, 50, 13), "O~K~", cmOK, ButtonFlag::kDefault);
    line_->Select();
    return d;
  }
  InputLine* line_ = nullptr;
  RadioButtons* radio_ = nullptr;
  CheckBoxes* checks_ = nullptr;
};

TEST_F(ClusterTest, ValuesRoundTripThroughTheDialog) {
  auto d = MakeDialog();
  line_->SetText("alice");
  radio_->SetValue(2);
  checks_->SetValue(0x0005);  // Duplicate and Null
  // Down twice in the radio buttons (choosing as it moves), Space on the
  // check boxes' first item, then OK.
  Key(kKeyTab);
  Key(kKeyDown);
  Key(kKeyDown);
  Key(kKeyTab);
  Key(kKeySpace);
  Key(kKeyEnter);
  ASSERT_EQ(Run(*d), cmOK);
  EXPECT_EQ(line_->Text(), "alice");
  EXPECT_EQ(int{radio_->Value()}, 0);  // 2 -> 3 -> 0 (wrapping)
  EXPECT_EQ(int{checks_->Value()}, 0x0004);
}

TEST_F(ClusterTest, RadioValueMovesTheFocusSoTheArrowsGoOnFromIt) {
  auto d = MakeDialog();
  radio_->SetValue(1);
  EXPECT_EQ(radio_->Sel(), 1);
  Key(kKeyTab);
  Key(kKeyDown);
  Key(kKeyEsc);
  EXPECT_EQ(Run(*d), cmCancel);
  EXPECT_EQ(int{radio_->Value()}, 2);  // from the chosen item on, not from the first
}

TEST_F(ClusterTest, MarksColumnsAndFocus) {
  Show(MakeDialog());
  radio_->SetValue(1);
  checks_->SetValue(0x000A);  // Modifiable and Segmented
  app_.Flush();
  EXPECT_EQ(Cells(2, 4, 20), " ( ) Owner required ");
  EXPECT_EQ(Cells(2, 5, 28), " (•) Read Only without Owner");
  // Two columns, each its longest item plus 6 wide.
  EXPECT_EQ(Cells(2, 9, 34), " [ ] Duplicate   [ ] Null         ");
  EXPECT_EQ(Cells(2, 10, 34), " [X] Modifiable  [X] Segmented    ");
  EXPECT_EQ(checks_->ColumnX(2), 16);
  // The hot keys show in the shortcut colour.
  EXPECT_EQ(Attr(7, 9), DialogAttr(18));
  EXPECT_EQ(Attr(8, 9), DialogAttr(16));
  // Focused, the focused item is highlighted and the cursor is in its box.
  radio_->Focus();
  app_.Flush();
  EXPECT_EQ(Attr(8, 5), DialogAttr(17));
  EXPECT_EQ(Attr(8, 4), DialogAttr(16));
  EXPECT_EQ(t_.CursorPos(), (term::Point{4, 5}));
}

TEST_F(ClusterTest, KeysHotKeysAndMouse) {
  Show(MakeDialog());
  checks_->Focus();
  Key(kKeyRight);  // to the second column: Null
  Key(kKeySpace);
  Pump();
  EXPECT_EQ(checks_->Sel(), 2);
  EXPECT_EQ(checks_->Value(), 0x0004);
  Type("m");  // plain hot key of an item while the cluster is focused
  Pump();
  EXPECT_EQ(checks_->Value(), 0x0006);
  line_->Focus();
  Key(0x1F00);  // Alt-S from the input line focuses and presses Segmented
  Pump();
  EXPECT_TRUE(checks_->GetState(StateFlag::kFocused));
  EXPECT_EQ(checks_->Value(), 0x000E);
  // A click on an item presses it.
  Click({22, 9});  // Null, second column of the first row
  Pump();
  EXPECT_EQ(checks_->Value(), 0x000A);
  Click({6, 7});  // radio item 3
  Pump();
  EXPECT_TRUE(radio_->GetState(StateFlag::kFocused));
  EXPECT_EQ(radio_->Value(), 3);
  // Up wraps and chooses.
  Key(kKeyDown);
  Pump();
  EXPECT_EQ(radio_->Value(), 0);
  Key(kKeyUp);
  Pump();
  EXPECT_EQ(radio_->Value(), 3);
}

TEST_F(ClusterTest, RadioValueBeyondTheItemsReadsAsTheFirst) {
  Show(MakeDialog());
  radio_->SetValue(9);
  EXPECT_EQ(int{radio_->Value()}, 0);
  EXPECT_TRUE(radio_->Mark(0));
}

}  // namespace
}  // namespace moldar::ui
