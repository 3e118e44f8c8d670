// Menus changed at run time, popup boxes, and the order in which the bar and
// the application see a chosen command.
#include <gtest/gtest.h>

#include "support/menu_app.h"

namespace moldar::ui {
namespace {

using namespace testing;

class MenuRuntimeTest : public ::testing::Test {
 protected:
  MenuRuntimeTest() : t_(80, 25), app_(t_, SampleMenu(), SampleStatus()) {}

  Menu& KeyPathLevel() {
    Menu* level = FindLevel(app_.Bar()->Tree(), FindItem(app_.Bar()->Tree(), kCmInputKey));
    EXPECT_NE(level, nullptr);
    return *level;
  }
  // Opens Input > Key Path.
  void OpenKeyPath() {
    t_.PushKey(text::PcAltCode(U'i'), text::kAltShift);
    t_.PushKey(kKeyEnter);
  }

  term::HeadlessTerminal t_;
  MenuApp app_;
};

TEST_F(MenuRuntimeTest, ItemsRemovedAndAppendedAfterAnItemShowInABoxThatFits) {
  app_.Script({
      [&] {
        // Rebuilt for a file with five keys: the new items start disabled and
        // the menu's refresh enables them (commands above 255 are always on).
        Menu& level = KeyPathLevel();
        MenuItem* key1 = FindItem(app_.Bar()->Tree(), kCmInputKey);
        RemoveItemsAfter(level, key1);
        for (int i = 2; i <= 5; ++i) {
          MenuItem* added = AppendItems(
              level, NewItem("  Key  " + std::to_string(i), "", 0, static_cast<uint16_t>(kCmInputKey + i - 1)));
          added->disabled = true;
        }
        OpenKeyPath();
      },
      [&] {
        EXPECT_EQ(Cells(t_, 34, 1, 12), "┌──────────┐");
        EXPECT_EQ(Cells(t_, 34, 2, 12), "│   Key  1 │");
        EXPECT_EQ(Cells(t_, 34, 6, 12), "│   Key  5 │");
        EXPECT_EQ(Cells(t_, 34, 7, 12), "└──────────┘");
        t_.PushKey(kKeyUp);  // wraps to the last
        t_.PushKey(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(app_.commands.back(), kCmInputKey + 4);
        // Back to one key, with a longer first text: the box narrows to one
        // item and widens to the text.
        Menu& level = KeyPathLevel();
        MenuItem* key1 = FindItem(app_.Bar()->Tree(), kCmInputKey);
        RemoveItemsAfter(level, key1);
        key1->text = "\xFB Key  1 (first)";
        OpenKeyPath();
      },
      [&] {
        EXPECT_EQ(Cells(t_, 34, 1, 20), "┌──────────────────┐");
        EXPECT_EQ(Cells(t_, 34, 2, 20), "│ √ Key  1 (first) │");
        EXPECT_EQ(Cells(t_, 34, 3, 20), "└──────────────────┘");
        EXPECT_EQ(Cells(t_, 34, 4, 3), "░░░");  // only the shadow's row below it
        EXPECT_EQ(AttrAt(t_, 36, 4), kShadowAttr);
        t_.PushKey(kKeyEsc);
        t_.PushKey(kKeyEsc);
        t_.PushKey(kKeyEsc);
      },
      [&] {
        EXPECT_EQ(MenuApp::Running(), nullptr);
        EXPECT_EQ(Cells(t_, 34, 2, 5), "░░░░░");
      },
  });
}

TEST_F(MenuRuntimeTest, ABoxNeverLeavesTheScreen) {
  // A menu at the right end of a narrow bar opens left of its title.
  term::HeadlessTerminal narrow(40, 12);
  MenuApp small(narrow, SampleMenu(), SampleStatus());
  small.Script({
      [&] {
        // Titles that do not fit are not drawn.
        EXPECT_EQ(narrow.RowText(0), "  ≡  File  Input  Output  View  Locks   ");
        narrow.PushKey(text::PcAltCode(U'l'), text::kAltShift);
      },
      [&] {
        EXPECT_EQ(CurrentText(), "  ~N~o Locks ");
        // "  No Locks " needs 15 columns: 31..45 would pass the edge, so 25..39.
        EXPECT_EQ(Cells(narrow, 25, 1, 15), "┌─────────────┐");
        EXPECT_EQ(Cells(narrow, 25, 2, 15), "│   No Locks  │");
        narrow.PushKey(kKeyEsc);
        narrow.PushKey(kKeyEsc);
        // The File box (14 rows) is taller than the desktop: it is cut to
        // the screen and stays usable.
        narrow.PushKey(text::PcAltCode(U'f'), text::kAltShift);
        narrow.PushKey(kKeyEnd);
      },
      [&] {
        // Moved up over the bar, ten items shown, scrolled to the last one.
        EXPECT_EQ(CurrentText(), "E~x~it");
        EXPECT_EQ(Cells(narrow, 4, 0, 19), "┌───────────────↑─┐");
        EXPECT_EQ(Cells(narrow, 4, 1, 19), "│ Load...         │");
        EXPECT_EQ(Cells(narrow, 4, 10, 19), "│ Exit      Alt-X │");
        EXPECT_EQ(Cells(narrow, 4, 11, 19), "└─────────────────┘");
        narrow.PushKey(kKeyHome);
      },
      [&] {
        EXPECT_EQ(Cells(narrow, 4, 0, 19), "┌─────────────────┐");
        EXPECT_EQ(Cells(narrow, 4, 1, 19), "│ Open...  Ctrl-O │");
        EXPECT_EQ(Cells(narrow, 4, 11, 19), "└───────────────↓─┘");
        Click(narrow, {8, 10});  // the tenth item shown: Clear Owner
      },
      [&] { EXPECT_EQ(small.commands.back(), kCmClearOwner); },
  });
}

TEST_F(MenuRuntimeTest, ThePopupBoxReturnsTheChosenCommand) {
  auto menu = NewMenu(NewItem("~C~opy", "", 0, 300) + NewLine() + NewItem("~P~aste", "", 0, 301) +
                      NewSubMenu("~M~ore", kNoHelpContext, NewMenu(NewItem("~Z~ap", "", 0, 302))));
  struct Case {
    std::vector<uint16_t> keys;
    uint16_t want;
  } cases[] = {
      {{kKeyDown, kKeyEnter}, 301},
      {{kKeyEnter}, 301},  // the box opens on the item chosen last
      {{kKeyHome, kKeyEnter}, 300},
      {{kKeyEsc}, 0},
      {{kKeyEnd, kKeyRight, kKeyEnter}, 302},
      {{kKeyEnd, kKeyRight, kKeyLeft, kKeyLeft, kKeyEsc}, 0},  // Left in the popup itself does nothing
  };
  for (const Case& c : cases) {
    for (uint16_t k : c.keys) t_.PushKey(k);
    EXPECT_EQ(ExecMenu(*menu, {30, 10}), c.want);
    EXPECT_EQ(View::TopView(), &app_);
  }
  // Placement, kept on the screen, and the mouse.
  int idles = 0;
  app_.on_idle = [&] {
    app_.Flush();
    if (++idles == 1) {
      EXPECT_EQ(Cells(t_, 70, 19, 10), "┌────────┐");
      EXPECT_EQ(Cells(t_, 70, 20, 10), "│ Copy   │");
      EXPECT_EQ(Cells(t_, 70, 21, 10), "├────────┤");
      EXPECT_EQ(Cells(t_, 70, 23, 10), "│ More ► │");
      Click(t_, {73, 22});
    } else {
      ADD_FAILURE() << "the popup stayed open";
      t_.PushKey(kKeyEsc);
    }
  };
  EXPECT_EQ(ExecMenu(*menu, {75, 20}), 301);
  app_.on_idle = nullptr;
  t_.PushKey(kKeyEsc);
  EXPECT_EQ(ExecMenu(*menu, {10, 10}), 0);
  app_.Flush();
  EXPECT_EQ(Cells(t_, 10, 10, 3), "░░░");
}

// A bar that marks check items before the application acts, as the
// utility's check-mark bar does.
class CheckingBar : public MenuBar {
 public:
  using MenuBar::MenuBar;
  void HandleEvent(Event& e) override {
    if (e.what == EventKind::kCommand && e.message.command >= 1000 && e.message.command <= 1100)
      if (MenuItem* item = FindItem(Tree(), e.message.command)) item->text[0] = item->text[0] == '\xFB' ? ' ' : '\xFB';
    MenuBar::HandleEvent(e);
  }
};

TEST(MenuOrderTest, TheBarSeesAChosenCommandBeforeTheApplication) {
  term::HeadlessTerminal t(80, 25);
  MenuApp app(t, SampleMenu(), SampleStatus(),
              [](const Rect& r, std::unique_ptr<Menu> m) { return std::make_unique<CheckingBar>(r, std::move(m)); });
  std::vector<std::string> seen;
  app.on_command = [&](uint16_t command) {
    if (command == 1000) seen.push_back(FindItem(app.Bar()->Tree(), 1000)->text);
  };
  app.Script({
      [&] {
        t.PushKey(text::PcAltCode(U'l'), text::kAltShift);
        t.PushKey(kKeyEnter);
      },
      [&] {
        ASSERT_EQ(seen.size(), 1u);
        t.PushKey(text::PcAltCode(U'l'), text::kAltShift);
        t.PushKey(kKeyEnter);
      },
      [&] {
        EXPECT_EQ(Cells(t, 31, 1, 1), "░");
        t.PushKey(text::PcAltCode(U'l'), text::kAltShift);
      },
      [&] { EXPECT_EQ(Cells(t, 31, 2, 15), "│   No Locks  │"); },
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"\xFB ~N~o Locks ", "  ~N~o Locks "}));
}

}  // namespace
}  // namespace moldar::ui

namespace moldar::ui {
namespace {

TEST(MenuLayoutTest, BarAndStatusLineFollowTheScreenSize) {
  term::HeadlessTerminal t(60, 20);
  testing::MenuApp app(t, testing::SampleMenu(), testing::SampleStatus());
  app.Script({
      [&] {
        EXPECT_EQ(t.RowText(0), "  ≡  File  Input  Output  View  Locks  Window  Misc" + std::string(9, ' '));
        t.Resize(90, 30);
      },
      [&] {
        EXPECT_EQ(app.Bar()->GetBounds(), Rect(0, 0, 90, 1));
        EXPECT_EQ(app.Status()->GetBounds(), Rect(0, 29, 90, 30));
        EXPECT_EQ(t.RowText(29).substr(0, 11), " Alt-X Exit");
        EXPECT_EQ(t.Screen().At(89, 0).attr, 0x70);
      },
  });
}

TEST(MenuLayoutTest, WithoutAStatusLineTheBarTakesF10Itself) {
  term::HeadlessTerminal t(80, 25);
  testing::MenuApp app(t, testing::SampleMenu(), nullptr);
  app.Script({
      [&] { t.PushKey(kKeyF10); },
      [&] {
        EXPECT_EQ(testing::MenuApp::Running(), app.Bar());
        t.PushKey(kKeyRight);
        t.PushKey(kKeyDown);
      },
      [&] {
        EXPECT_EQ(testing::CurrentText(), "~O~pen...");
        t.PushKey(kKeyF10);  // F10 again closes the menus
      },
      [&] { EXPECT_EQ(testing::MenuApp::Running(), nullptr); },
  });
  EXPECT_FALSE(app.Saw(cmMenu));
}

}  // namespace
}  // namespace moldar::ui
