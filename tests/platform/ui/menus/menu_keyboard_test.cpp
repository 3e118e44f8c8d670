// The menu bar and its boxes driven from the keyboard.
#include <gtest/gtest.h>

#include "support/menu_app.h"

namespace moldar::ui {
namespace {

using namespace testing;

constexpr uint8_t kNormal = 0x70, kDisabled = 0x78, kHot = 0x74, kSelected = 0x20, kSelectedHot = 0x24;

class MenuKeyboardTest : public ::testing::Test {
 protected:
  MenuKeyboardTest() : t_(80, 25), app_(t_, SampleMenu(), SampleStatus()) {}

  void Key(uint16_t code, uint8_t shift = 0, char32_t text = 0) { t_.PushKey(code, shift, text); }
  void Alt(char letter) { t_.PushKey(text::PcAltCode(static_cast<char32_t>(letter)), text::kAltShift); }
  void Type(char c) {
    text::KeyInput k = text::PcKeyForText(static_cast<char32_t>(c));
    t_.PushKey(k.code, k.shift, k.text);
  }
  std::string Row(int y) { return t_.RowText(y); }

  term::HeadlessTerminal t_;
  MenuApp app_;
};

TEST_F(MenuKeyboardTest, BarShowsTheTitlesWithTheirHotKeys) {
  app_.Script({[&] {
    EXPECT_EQ(Cells(t_, 0, 0, 53), "  ≡  File  Input  Output  View  Locks  Window  Misc  ");
    // Hot-key letters in the hot-key colour, the rest normal, nothing selected.
    EXPECT_EQ(AttrAt(t_, 2, 0), kHot);  // ≡
    EXPECT_EQ(AttrAt(t_, 5, 0), kHot);  // F
    EXPECT_EQ(AttrAt(t_, 6, 0), kNormal);
    EXPECT_EQ(AttrAt(t_, 11, 0), kHot);  // I
    EXPECT_EQ(AttrAt(t_, 4, 0), kNormal);
    EXPECT_EQ(AttrAt(t_, 79, 0), kNormal);
  }});
}

TEST_F(MenuKeyboardTest, F10SelectsTheFirstTitleAndEnterDropsItsMenu) {
  app_.Script({
      [&] { Key(kKeyF10); },
      [&] {
        ASSERT_EQ(MenuApp::Running(), app_.Bar());
        EXPECT_EQ(CurrentText(), "~\xF0~");
        EXPECT_EQ(AttrAt(t_, 1, 0), kSelected);
        EXPECT_EQ(AttrAt(t_, 2, 0), kSelectedHot);
        EXPECT_EQ(AttrAt(t_, 3, 0), kSelected);
        EXPECT_EQ(Cells(t_, 1, 1, 1), "░");  // nothing dropped yet
        Key(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(Cells(t_, 1, 1, 12), "┌──────────┐");
        EXPECT_EQ(Cells(t_, 1, 2, 12), "│ About... │");
        EXPECT_EQ(Cells(t_, 1, 3, 12), "└──────────┘");
        EXPECT_EQ(AttrAt(t_, 3, 2), kSelectedHot);  // A, highlighted
        EXPECT_EQ(AttrAt(t_, 4, 2), kSelected);
        Key(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_TRUE(app_.Saw(kCmAbout));
        EXPECT_EQ(Cells(t_, 1, 2, 14), "░░░░░░░░░░░░░░");
      },
  });
}

TEST_F(MenuKeyboardTest, AltLetterDropsItsMenuWithKeyTextsRightAligned) {
  app_.Script({
      [&] { Alt('f'); },
      [&] {
        EXPECT_EQ(CurrentText(), "~O~pen...");
        EXPECT_EQ(Cells(t_, 4, 1, 19), "┌─────────────────┐");
        EXPECT_EQ(Cells(t_, 4, 2, 19), "│ Open...  Ctrl-O │");
        EXPECT_EQ(Cells(t_, 4, 3, 19), "│ Create...       │");
        EXPECT_EQ(Cells(t_, 4, 8, 19), "│ Close    Ctrl-C │");
        EXPECT_EQ(Cells(t_, 4, 9, 19), "├─────────────────┤");
        EXPECT_EQ(Cells(t_, 4, 15, 19), "│ Exit      Alt-X │");
        EXPECT_EQ(Cells(t_, 4, 16, 19), "└─────────────────┘");
        // The File title is highlighted in the bar.
        EXPECT_EQ(AttrAt(t_, 5, 0), kSelectedHot);
        EXPECT_EQ(AttrAt(t_, 6, 0), kSelected);
        // Shadow: two columns right of the box and the row below it.
        EXPECT_EQ(AttrAt(t_, 23, 2), kShadowAttr);
        EXPECT_EQ(AttrAt(t_, 24, 16), kShadowAttr);
        EXPECT_EQ(AttrAt(t_, 7, 17), kShadowAttr);
        EXPECT_NE(AttrAt(t_, 23, 1), kShadowAttr);
        Alt('w');  // another menu while one is open
      },
      [&] {
        // Zoom and Close are disabled while no window is open.
        EXPECT_EQ(CurrentText(), "~T~ile");
        EXPECT_EQ(Cells(t_, 4, 2, 10), "░░░░░░░░░░");  // the File box is gone
        Alt('q');                                      // no such menu: nothing changes
      },
      [&] { EXPECT_EQ(CurrentText(), "~T~ile"); },
  });
}

TEST_F(MenuKeyboardTest, AltSpaceOpensTheSystemMenu) {
  app_.Script({
      [&] { Key(kKeySpace, text::kAltShift); },
      [&] {
        EXPECT_EQ(CurrentText(), "~A~bout...");
        Type('a');
      },
      [&] { EXPECT_TRUE(app_.Saw(kCmAbout)); },
  });
}

TEST_F(MenuKeyboardTest, ArrowsMoveAndWrapInTheBoxAndAcrossTheBar) {
  std::vector<std::string> seen;
  auto note = [&] { seen.push_back(CurrentText()); };
  app_.Script({
      [&] { Alt('f'); },
      [&] {
        note();
        Key(kKeyUp);
      },
      [&] {
        note();
        Key(kKeyDown);
      },
      [&] {
        note();
        Key(kKeyDown);
      },
      [&] {
        note();
        Key(kKeyEnd);
      },
      [&] {
        note();
        Key(kKeyHome);
      },
      [&] {
        note();
        EXPECT_EQ(AttrAt(t_, 7, 2), kSelected);  // "Open..." row
        EXPECT_EQ(AttrAt(t_, 7, 3), kNormal);
        Key(kKeyRight);
      },
      [&] {
        note();  // the Input menu dropped in the File menu's place
        EXPECT_EQ(Cells(t_, 10, 1, 1), "┌");
        EXPECT_EQ(Cells(t_, 4, 2, 6), "░░░░░░");
        Key(kKeyLeft);
        Key(kKeyLeft);
      },
      [&] {
        note();
        Key(kKeyLeft);
      },
      [&] {
        note();
        Key(kKeyRight);
      },
      [&] { note(); },
  });
  std::vector<std::string> want = {"~O~pen...", "E~x~it",     "~O~pen...",  "Create...",      "E~x~it",
                                   "~O~pen...", "~K~ey Path", "~A~bout...", "~P~age size...", "~A~bout..."};
  EXPECT_EQ(seen, want);
}

TEST_F(MenuKeyboardTest, EnterOrHotKeyChoosesAnItemAndClosesEverything) {
  app_.Script({
      [&] {
        Alt('f');
        Key(kKeyDown);
        Key(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_TRUE(app_.Saw(kCmCreate));
        Alt('f');
        Type('r');  // ~R~eset
      },
      [&] {
        EXPECT_TRUE(app_.Saw(kCmReset));
        EXPECT_EQ(MenuApp::Running(), nullptr);
        // The box opens on the item chosen last.
        Alt('f');
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~R~eset  Manager");
        Key(kKeyEsc);
        Key(kKeyEsc);
      },
  });
}

TEST_F(MenuKeyboardTest, DisabledCommandsAreGreyedSkippedAndNeverChosen) {
  View::DisableCommand(kCmCloseFile);
  std::vector<std::string> seen;
  app_.Script({
      [&] { Alt('f'); },
      [&] {
        EXPECT_EQ(AttrAt(t_, 6, 8), kDisabled);  // "Close" row, hot key not highlighted
        EXPECT_EQ(AttrAt(t_, 6, 8), AttrAt(t_, 14, 8));
        EXPECT_EQ(AttrAt(t_, 6, 7), kNormal);
        for (int i = 0; i < 6; ++i) Key(kKeyDown);
      },
      [&] {
        seen.push_back(CurrentText());
        Key(kKeyUp);
      },
      [&] {
        seen.push_back(CurrentText());
        Type('c');    // Close's hot key
        Key(0x2E03);  // Close's key code
      },
      [&] {
        seen.push_back(CurrentText());
        EXPECT_NE(MenuApp::Running(), nullptr);
        Key(kKeyEsc);
        Key(kKeyEsc);
      },
      [&] {
        Key(0x2E03);  // and not from outside the menus either
      },
      [&] { View::EnableCommand(kCmCloseFile); },
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"Set Owner", "Save...", "Save..."}));
  EXPECT_FALSE(app_.Saw(kCmCloseFile));
}

TEST_F(MenuKeyboardTest, CommandSetChangesAreShownAtOnce) {
  app_.Script({
      // With no menu open the items' states follow too: a disabled item is
      // not found by command.
      [&] { View::DisableCommand(kCmSave); },
      [&] {
        EXPECT_EQ(FindItem(app_.Bar()->Tree(), kCmSave), nullptr);
        View::EnableCommand(kCmSave);
      },
      [&] {
        EXPECT_NE(FindItem(app_.Bar()->Tree(), kCmSave), nullptr);
        Alt('f');
      },
      [&] {
        EXPECT_EQ(AttrAt(t_, 6, 3), kNormal);  // Create...
        View::DisableCommandRange(100, 105);   // the idle step that follows tells the menus
      },
      [&] {
        EXPECT_EQ(AttrAt(t_, 6, 3), kDisabled);
        EXPECT_EQ(AttrAt(t_, 6, 2), kDisabled);
        // The highlight left the disabled item.
        EXPECT_EQ(CurrentText(), "~C~lose");
        View::EnableCommandRange(100, 105);
      },
      [&] { EXPECT_EQ(AttrAt(t_, 6, 3), kNormal); },
  });
}

TEST_F(MenuKeyboardTest, EscClosesOneLevelAtATime) {
  app_.Script({
      [&] {
        Alt('m');
        Key(kKeyDown);
        Key(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~C~olors...");
        Key(kKeyEsc);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~O~ptions");  // back in the Misc box
        Key(kKeyEsc);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), app_.Bar());  // the bar is still in use
        EXPECT_EQ(CurrentText(), "~M~isc");
        EXPECT_EQ(Cells(t_, 46, 1, 3), "░░░");
        Key(kKeyEsc);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_EQ(AttrAt(t_, 47, 0), kHot);
        EXPECT_TRUE(app_.commands.empty());
      },
  });
}

TEST_F(MenuKeyboardTest, SubmenusOpenToTheSideAndChoose) {
  app_.Script({
      [&] {
        Alt('m');
        Key(kKeyDown);
        Key(kKeyRight);
      },
      [&] {
        // Misc box: columns 46..61, Options on row 3. Its submenu does not fit
        // on the right, so it opens on the left, its first item on that row.
        EXPECT_EQ(Cells(t_, 46, 3, 16), "│ Options    ► │");
        EXPECT_EQ(Cells(t_, 25, 2, 21), "┌───────────────────┐");
        EXPECT_EQ(Cells(t_, 25, 3, 21), "│ Colors...         │");
        EXPECT_EQ(Cells(t_, 25, 4, 21), "│ Default Colors  ► │");
        EXPECT_EQ(Cells(t_, 25, 5, 21), "│ Toggle Video Mode │");
        Key(kKeyDown);
        Key(kKeyRight);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~C~olor");
        Key(kKeyLeft);  // Left closes a submenu's box
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~D~efault Colors");
        Type('d');  // the hot key of a submenu opens it
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~C~olor");
        Type('b');
      },
      [&] {
        EXPECT_TRUE(app_.Saw(kCmBlackWhite));
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_EQ(Cells(t_, 65, 3, 5), "░░░░░");
      },
  });
}

TEST_F(MenuKeyboardTest, RightInASubmenuBoxMovesTheBarOn) {
  app_.Script({
      [&] {
        Alt('i');
        Key(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "  Key  1");
        // Input box at columns 10..33; the Key Path box to its right, its
        // item beside the Key Path item.
        EXPECT_EQ(Cells(t_, 10, 2, 36), "│ Key Path           ► ││   Key  1 │");
        EXPECT_EQ(Cells(t_, 34, 1, 12), "┌──────────┐");
        Key(kKeyRight);  // not a submenu: on to the Output menu
      },
      [&] {
        EXPECT_EQ(CurrentText(), "~K~ey Path");
        EXPECT_EQ(MenuApp::Running()->ParentMenu(), app_.Bar());
        EXPECT_EQ(app_.Bar()->Current()->text, "~O~utput");
      },
  });
}

TEST_F(MenuKeyboardTest, ItemKeyCodesGiveTheirCommandsFromAnywhere) {
  app_.Script({
      [&] { Key(0x180F); },  // Ctrl-O, no menu open
      [&] {
        EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmOpen});
        EXPECT_EQ(MenuApp::Running(), nullptr);
        Alt('w');
        Key(0x1910);  // Ctrl-P while the Window menu is open
      },
      [&] {
        EXPECT_TRUE(app_.Saw(kCmGetPrev));
        EXPECT_EQ(MenuApp::Running(), nullptr);
        Key(kKeyF2);  // Tile, a Window item's key
      },
      [&] { EXPECT_TRUE(app_.Saw(cmTile)); },
  });
}

TEST_F(MenuKeyboardTest, StatusLineKeysWhileAMenuIsOpenCloseItFirst) {
  app_.Script({
      [&] { Alt('f'); },
      [&] {
        Key(kKeyF10);  // the status line's cmMenu: closes the menus
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        Alt('v');
        Key(kKeyAltX);  // cmQuit through the status line, handled after the menus close
      },
      [&] { ADD_FAILURE() << "the program should have ended"; },
  });
  EXPECT_EQ(app_.commands.back(), cmQuit);
  EXPECT_EQ(MenuApp::Running(), nullptr);
}

TEST_F(MenuKeyboardTest, TheMenuBoxRestoresWhatWasUnderIt) {
  term::ScreenBuffer before;
  app_.Script({
      [&] {
        before = t_.Screen();
        Alt('f');
      },
      [&] {
        EXPECT_FALSE(t_.Screen() == before);
        Key(kKeyEsc);
        Key(kKeyEsc);
      },
      [&] { EXPECT_TRUE(t_.Screen() == before); },
  });
}

}  // namespace
}  // namespace moldar::ui
