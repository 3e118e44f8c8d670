#include "platform/ui/color_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/color_lists.h"
#include "platform/ui/color_selector.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

std::vector<ColorGroup> Groups() {
  return {
      {"Desktop", {{"Background", 1}}},
      {"Menus", {{"Normal item", 2}, {"Disabled item", 3}, {"Selected item", 5}}},
      {"Windows", {{"Frame active", 9}, {"Frame inactive", 8}}},
  };
}

using ColorDialogTest = testing::ControlsTest;

TEST_F(ColorDialogTest, KeyboardChangesOnePaletteEntry) {
  Palette before = app_.AppPalette();
  ASSERT_EQ(static_cast<uint8_t>(before[3 - 1]), 0x78);  // disabled menu item: dark grey on grey
  Palette p = before;
  Key(kKeyDown);   // group "Menus"
  Key(kKeyTab);    // items
  Key(kKeyDown);   // "Disabled item", entry 3
  Key(kKeyTab);    // foreground
  Key(kKeyRight);  // 8 -> 9
  Key(kKeyTab);    // background
  Key(kKeyDown);   // 7 -> 3 (a row down, wrapping)
  Key(kKeyEnter);
  auto d = std::make_unique<ColorDialog>(Groups());
  d->SetWorkPalette(p);
  ASSERT_EQ(Run(*d), cmOK);
  p = d->WorkPalette();
  for (int i = 0; i < kAppPaletteSize; ++i) {
    if (i == 3 - 1)
      EXPECT_EQ(static_cast<uint8_t>(p[i]), 0x39);
    else
      EXPECT_EQ(p[i], before[i]) << "entry " << i + 1;
  }
  // The dialog edits its copy; the application's palette is the caller's
  // to replace.
  EXPECT_EQ(app_.AppPalette(), before);
}

TEST_F(ColorDialogTest, CancelLeavesTheApplicationPaletteAlone) {
  Palette p = app_.AppPalette();
  Key(kKeyTab);
  Key(kKeyTab);
  Key(kKeyRight);
  Key(kKeyEsc);
  auto d = std::make_unique<ColorDialog>(Groups());
  EXPECT_EQ(Run(*d), cmCancel);
  EXPECT_NE(d->WorkPalette(), p);   // the dialog's copy was edited...
  EXPECT_EQ(p, app_.AppPalette());  // ...the program's was not
}

TEST_F(ColorDialogTest, ListsSelectorsAndSampleFollowTheFocusedItem) {
  auto* d = Show(std::make_unique<ColorDialog>(Groups()));
  Palette p = StandardAppPalette(PaletteKind::kColor);
  p[9 - 1] = static_cast<char>(0x9E);  // blinking yellow on blue
  d->SetWorkPalette(p);
  EXPECT_EQ(d->CurrentIndex(), 1);
  d->GroupList()->FocusItem(2);  // Windows: "Frame active", entry 9
  app_.Flush();
  EXPECT_EQ(d->ItemList()->Range(), 2);
  EXPECT_EQ(d->CurrentIndex(), 9);
  EXPECT_EQ(d->Foreground()->Color(), 0x0E);
  EXPECT_EQ(d->Background()->Color(), 0x01);
  EXPECT_EQ(d->Display()->Attr(), 0x9E);
  // The sample repeats "Text " in that attribute (dialog at screen (9, 3)).
  Point sample = d->Display()->MakeGlobal({0, 0});
  EXPECT_EQ(Cells(sample.x, sample.y, 12), "Text Text Te");
  EXPECT_EQ(Attr(sample.x, sample.y), 0x9E);
  // A new background keeps the blink bit; a click on the grid chooses.
  Point grid = d->Background()->MakeGlobal({0, 0});
  Click({grid.x + 7, grid.y + 1});  // third cell of the second row: colour 6
  Pump();
  EXPECT_EQ(d->Background()->Color(), 6);
  EXPECT_EQ(static_cast<uint8_t>(d->WorkPalette()[9 - 1]), 0xEE);
  // Each group remembers its focused item.
  d->ItemList()->FocusItem(1);
  d->GroupList()->FocusItem(1);
  d->GroupList()->FocusItem(2);
  EXPECT_EQ(d->ItemList()->Focused(), 1);
  EXPECT_EQ(d->CurrentIndex(), 8);
}

TEST_F(ColorDialogTest, SelectorMarksTheChosenColour) {
  auto* d = Show(std::make_unique<ColorDialog>(Groups()));
  Palette p = StandardAppPalette(PaletteKind::kColor);
  d->SetWorkPalette(p);  // entry 1: 0x71, blue on grey
  Point fg = d->Foreground()->MakeGlobal({0, 0});
  EXPECT_EQ(Cells(fg.x, fg.y, 12), "████◘███████");
  EXPECT_EQ(Attr(fg.x + 4, fg.y), 0x01);
  Point bg = d->Background()->MakeGlobal({0, 0});
  EXPECT_EQ(Cells(bg.x, bg.y + 1, 12), "██████████◘█");  // colour 7
  EXPECT_EQ(Attr(bg.x + 10, bg.y + 1), 0x07);
}

}  // namespace
}  // namespace moldar::ui
