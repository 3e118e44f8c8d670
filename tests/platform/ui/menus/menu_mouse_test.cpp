// The menu bar and its boxes driven with the mouse.
#include <gtest/gtest.h>

#include "support/menu_app.h"

namespace moldar::ui {
namespace {

using namespace testing;

// Drives the menus with mouse events pushed into a headless 80 by 25 terminal, then reads the
// highlighted item, the screen cells and the commands the application recorded. Each test is a
// script of steps: one step queues input and a later step checks what came of it, so an
// expectation about an event belongs in a step after the one that pushes it. The points used are
// fixed cells of the sample menus, so a change to the menu texts or their order moves them.
class MenuMouseTest : public ::testing::Test {
 protected:
  MenuMouseTest() : t_(80, 25), app_(t_, SampleMenu(), SampleStatus()) {}

  void Press(Point p) { t_.PushMouse(term::MouseAction::kDown, p, term::kLeftButton); }
  // The left button stays set in the move, which makes it a drag; the release passes 0 because no
  // button is held after it.
  void MoveTo(Point p) { t_.PushMouse(term::MouseAction::kMove, p, term::kLeftButton); }
  void Release(Point p) { t_.PushMouse(term::MouseAction::kUp, p, 0); }
  void ClickAt(Point p) { Click(t_, p); }
  // The title of the bar's highlighted menu ("" when the bar is not in use).
  std::string BarCurrent() { return app_.Bar()->Current() ? app_.Bar()->Current()->text : ""; }

  // Declared before the application, which is built on it: members are destroyed in reverse order,
  // so the terminal outlives its user.
  term::HeadlessTerminal t_;
  MenuApp app_;
};

// Screen places of the sample menus.
constexpr Point kFileTitle{6, 0}, kInputTitle{12, 0}, kWindowTitle{40, 0};
constexpr Point kCreateItem{8, 3};  // File box, second item
// The box's frame is on row 1 and the separator is the eighth entry of the File menu, so it is on
// row 1 + 8 = 9.
constexpr Point kFileSeparator{8, 9};
constexpr Point kKeyPathItem{12, 2};  // Input box, first item (a submenu)
constexpr Point kGetLastItem{12, 5};
constexpr Point kKey1Item{37, 2};  // the Key Path box beside it

TEST_F(MenuMouseTest, ClickOnATitleDropsItsMenuAndClickOnAnItemChoosesIt) {
  app_.Script({
      [&] { ClickAt(kFileTitle); },
      [&] {
        EXPECT_EQ(BarCurrent(), "~F~ile");
        EXPECT_EQ(CurrentText(), "~O~pen...");
        EXPECT_EQ(Cells(t_, 4, 1, 1), "┌");
        ClickAt(kCreateItem);
      },
      [&] {
        EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmCreate});
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_EQ(Cells(t_, 4, 1, 1), "░");
      },
  });
}

TEST_F(MenuMouseTest, DraggingFollowsTitlesAndItemsAndTheReleaseChooses) {
  app_.Script({
      [&] {
        Press(kFileTitle);
        MoveTo(kInputTitle);
      },
      [&] {
        EXPECT_EQ(BarCurrent(), "~I~nput");
        // The Input box starts at column 10, so columns 4 to 9 would still show the File box if it
        // had stayed open.
        EXPECT_EQ(Cells(t_, 4, 2, 6), "░░░░░░");  // File's box went
        EXPECT_EQ(Cells(t_, 10, 1, 1), "┌");
        MoveTo({12, 3});  // the separator: nothing highlighted
      },
      [&] {
        EXPECT_EQ(CurrentText(), "");
        MoveTo(kGetLastItem);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "Get ~L~ast");
        Release(kGetLastItem);
      },
      [&] {
        EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmGetLast});
        EXPECT_EQ(MenuApp::Running(), nullptr);
      },
  });
}

TEST_F(MenuMouseTest, DraggingOntoASubmenuItemOpensItAndTheReleaseInsideChooses) {
  app_.Script({
      [&] {
        Press(kInputTitle);
        MoveTo(kKeyPathItem);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "  Key  1");  // the submenu opened
        EXPECT_EQ(Cells(t_, 34, 1, 1), "┌");
        MoveTo(kKey1Item);
        Release(kKey1Item);
      },
      [&] { EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmInputKey}); },
  });
}

TEST_F(MenuMouseTest, ReleasingBackOnAnotherItemOfTheParentBoxChoosesIt) {
  app_.Script({
      [&] {
        Press(kInputTitle);
        MoveTo(kKeyPathItem);
        MoveTo(kKey1Item);
        // All four events are queued in one step, so only the end state is checked: the highlight
        // is back in the Input box and the submenu is gone.
        MoveTo(kGetLastItem);  // back into the Input box
      },
      [&] {
        EXPECT_EQ(CurrentText(), "Get ~L~ast");
        EXPECT_EQ(Cells(t_, 34, 1, 1), "░");  // the submenu box closed
        Release(kGetLastItem);
      },
      [&] { EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmGetLast}); },
  });
}

TEST_F(MenuMouseTest, ClickingAnotherTitleSwitchesMenusAndTheOpenTitleCloses) {
  app_.Script({
      [&] { ClickAt(kFileTitle); },
      [&] { ClickAt(kWindowTitle); },
      [&] {
        EXPECT_EQ(BarCurrent(), "~W~indow");
        EXPECT_EQ(CurrentText(), "~T~ile");
        ClickAt(kWindowTitle);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_EQ(Cells(t_, 38, 1, 1), "░");
        EXPECT_TRUE(app_.commands.empty());
      },
  });
}

TEST_F(MenuMouseTest, ClicksOnDisabledItemsAndSeparatorsDoNothing) {
  // The command set is changed through static functions and not through app_, so the last step
  // enables the command again for the tests that follow. The checks before it are EXPECTs, which
  // do not leave the step when they fail.
  View::DisableCommand(kCmCreate);
  app_.Script({
      [&] { ClickAt(kFileTitle); },
      [&] { ClickAt(kCreateItem); },
      [&] {
        EXPECT_NE(MenuApp::Running(), nullptr);
        ClickAt(kFileSeparator);
      },
      [&] {
        EXPECT_NE(MenuApp::Running(), nullptr);
        EXPECT_TRUE(app_.commands.empty());
        View::EnableCommand(kCmCreate);
      },
  });
}

TEST_F(MenuMouseTest, AClickOutsideTheMenusClosesThem) {
  app_.Script({
      [&] { t_.PushKey(kKeyAltF, text::kAltShift); },
      [&] {
        // A failed ASSERT returns from this lambda only, not from the test; it skips the click
        // below.
        ASSERT_NE(MenuApp::Running(), nullptr);
        ClickAt({60, 12});
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_TRUE(app_.commands.empty());
        t_.PushKey(kKeyF10);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), app_.Bar());
        ClickAt({70, 0});  // the empty part of the bar
      },
      [&] { EXPECT_EQ(MenuApp::Running(), nullptr); },
  });
}

TEST_F(MenuMouseTest, AfterF10AClickOnATitleDropsIt) {
  app_.Script({
      [&] { t_.PushKey(kKeyF10); },
      [&] { ClickAt(kInputTitle); },
      [&] {
        EXPECT_EQ(CurrentText(), "~K~ey Path");
        ClickAt(kGetLastItem);
      },
      [&] {
        // F10 itself arrives as cmMenu, sent by the status line, before the command of the clicked
        // item. The parentheses keep the comma in the braces from splitting the macro's arguments.
        EXPECT_EQ(app_.commands, (std::vector<uint16_t>{cmMenu, kCmGetLast}));
      },
  });
}

}  // namespace
}  // namespace moldar::ui
