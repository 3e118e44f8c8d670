#include "platform/ui/label.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/check_boxes.h"
#include "platform/ui/input_line.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

class LabelTest : public testing::ControlsTest {
 protected:
  // Dialog at screen (0, 1): "~N~ame" over a line, "~C~ity" over a line,
  // "~O~ptions" over check boxes; each label inserted after its control.
  void SetUp() override {
    auto d = std::make_unique<Dialog>(Rect(0, 0, 50, 14), "Labels");
    name_ = d->Make<InputLine>(Rect(2, 2, 20, 3), 20);
    name_label_ = d->Make<Label>(Rect(2, 1, 9, 2), "~N~ame", name_);
    city_ = d->Make<InputLine>(Rect(2, 5, 20, 6), 20);
    d->Make<Label>(Rect(2, 4, 9, 5), "~C~ity", city_);
    options_ = d->Make<CheckBoxes>(Rect(2, 8, 20, 10), std::vector<std::string>{"~L~ocal", "~R~emote"});
    d->Make<Label>(Rect(2, 7, 12, 8), "~O~ptions", options_);
    city_->Select();
    dialog_ = Show(std::move(d));
  }
  Dialog* dialog_ = nullptr;
  InputLine* name_ = nullptr;
  InputLine* city_ = nullptr;
  CheckBoxes* options_ = nullptr;
  Label* name_label_ = nullptr;
};

TEST_F(LabelTest, AltHotKeyFocusesTheLinkedControlFromAnywhere) {
  ASSERT_TRUE(city_->GetState(StateFlag::kFocused));
  Key(0x3100);  // Alt-N
  Pump();
  EXPECT_TRUE(name_->GetState(StateFlag::kFocused));
  Key(0x1800);  // Alt-O
  Pump();
  EXPECT_TRUE(options_->GetState(StateFlag::kFocused));
}

TEST_F(LabelTest, PlainHotKeyOnlyWhenTheFocusedControlTakesNoText) {
  // In an input line the letter is typed.
  Type("o");
  Pump();
  EXPECT_EQ(city_->Text(), "o");
  EXPECT_TRUE(city_->GetState(StateFlag::kFocused));
  // The check boxes take no text: a plain label letter moves the focus...
  options_->Focus();
  Type("n");
  Pump();
  EXPECT_TRUE(name_->GetState(StateFlag::kFocused));
  // ...and a letter of one of their own items presses that item.
  options_->Focus();
  Type("r");
  Pump();
  EXPECT_TRUE(options_->GetState(StateFlag::kFocused));
  EXPECT_EQ(options_->Value(), 2);
}

TEST_F(LabelTest, ClickOnTheLabelFocusesTheControl) {
  Click({4, 2});  // "Name" at dialog row 1
  Pump();
  EXPECT_TRUE(name_->GetState(StateFlag::kFocused));
}

TEST_F(LabelTest, LabelIsLitWhileItsControlHasTheFocus) {
  // Text from column 1 of the label; "N" is the hot key.
  EXPECT_EQ(Cells(2, 2, 7), " Name  ");
  EXPECT_FALSE(name_label_->Lit());
  EXPECT_EQ(Attr(4, 2), DialogAttr(7));
  EXPECT_EQ(Attr(3, 2), DialogAttr(9));
  name_->Focus();
  app_.Flush();
  EXPECT_TRUE(name_label_->Lit());
  EXPECT_EQ(Attr(4, 2), DialogAttr(8));
  city_->Focus();
  app_.Flush();
  EXPECT_FALSE(name_label_->Lit());
  EXPECT_EQ(Attr(4, 2), DialogAttr(7));
}

}  // namespace
}  // namespace moldar::ui
