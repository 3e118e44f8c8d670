// The menu data structure: building, searching and changing the tree.
#include <gtest/gtest.h>

#include "platform/ui/view.h"
#include "support/menu_app.h"

namespace moldar::ui {
namespace {

using namespace testing;

class MenuTreeTest : public ::testing::Test {
 protected:
  MenuTreeTest() : menu_(SampleMenu()) { View::SetCommands(CommandSet::All()); }
  ~MenuTreeTest() override { View::SetCommands(CommandSet::All()); }

  Menu& SubmenuOf(Menu& level, const std::string& text) {
    for (MenuItem* p = level.First(); p; p = p->next.get())
      if (p->text == text && p->submenu) return *p->submenu;
    ADD_FAILURE() << "no submenu " << text;
    return level;
  }

  std::unique_ptr<Menu> menu_;
};

TEST_F(MenuTreeTest, BuildersChainItemsInOrder) {
  Menu& file = SubmenuOf(*menu_, "~F~ile");
  EXPECT_EQ(file.Count(), 14);
  MenuItem* open = file.First();
  EXPECT_EQ(open->text, "~O~pen...");
  EXPECT_EQ(open->key_text, "Ctrl-O");
  EXPECT_EQ(open->key_code, 0x180F);
  EXPECT_EQ(open->command, kCmOpen);
  EXPECT_EQ(open->HotKey(), 'O');
  EXPECT_TRUE(open->next->next->next->next->next->next->next->IsSeparator());
  EXPECT_EQ(file.Last()->text, "E~x~it");
  // The classic nesting through the next argument gives the same chain.
  auto nested = NewItem("~A~", "", 0, 300, kNoHelpContext, NewLine(NewItem("~B~", "", 0, 301)));
  EXPECT_EQ(nested->next->next->command, 301);
  EXPECT_TRUE(nested->next->IsSeparator());
  // The system menu's title is the single CP437 byte 0xF0 as hot key.
  EXPECT_EQ(menu_->First()->HotKey(), 0xF0);
}

TEST_F(MenuTreeTest, FindItemSearchesSubmenusDepthFirstAndSkipsDisabledItems) {
  // Two items carry command 4 (cmClose): File's is 110, Window's is 4; and
  // both key-path submenus are searched in order.
  MenuItem* key1 = FindItem(*menu_, kCmInputKey);
  ASSERT_NE(key1, nullptr);
  EXPECT_EQ(key1->text, "  Key  1");
  EXPECT_EQ(FindItem(*menu_, kCmMonochrome)->text, "~M~onochrome");  // two levels down
  EXPECT_EQ(FindItem(*menu_, 999), nullptr);
  EXPECT_EQ(FindItem(*menu_, 0), nullptr);  // separators and submenus are never found

  // A second item with the same command further on: the first enabled one wins.
  Menu& window = SubmenuOf(*menu_, "~W~indow");
  AppendItems(window, NewItem("Second Zoom", "", 0, cmZoom));
  EXPECT_EQ(FindItem(*menu_, cmZoom)->text, "~Z~oom");
  FindItem(*menu_, cmZoom)->disabled = true;
  EXPECT_EQ(FindItem(*menu_, cmZoom)->text, "Second Zoom");
}

TEST_F(MenuTreeTest, FindKeyCodeFindsOnlyChoosableItems) {
  EXPECT_EQ(FindKeyCode(*menu_, 0x180F)->command, kCmOpen);
  EXPECT_EQ(FindKeyCode(*menu_, kKeyCtrlHome)->command, kCmGetFirst);
  EXPECT_EQ(FindKeyCode(*menu_, 0), nullptr);
  View::DisableCommand(kCmOpen);  // disabled in the command set, flag not yet refreshed
  EXPECT_EQ(FindKeyCode(*menu_, 0x180F), nullptr);
  View::EnableCommand(kCmOpen);
  FindItem(*menu_, kCmOpen)->disabled = true;
  EXPECT_EQ(FindKeyCode(*menu_, 0x180F), nullptr);
}

TEST_F(MenuTreeTest, UpdateDisabledFollowsTheCommandSet) {
  View::DisableCommandRange(110, 160);
  EXPECT_TRUE(UpdateDisabled(*menu_));
  EXPECT_FALSE(UpdateDisabled(*menu_));  // nothing changes the second time
  Menu& file = SubmenuOf(*menu_, "~F~ile");
  MenuItem* close = FindHotKey(file, 'C');
  ASSERT_NE(close, nullptr);
  EXPECT_TRUE(close->disabled);
  EXPECT_EQ(FindItem(*menu_, kCmCloseFile), nullptr);
  EXPECT_EQ(FindItem(*menu_, kCmGetFirst), nullptr);
  EXPECT_NE(FindItem(*menu_, kCmOpen), nullptr);
  // Commands from 256 up are always enabled: an item made disabled by hand
  // is enabled again by the next refresh.
  FindItem(*menu_, kCmInputKey)->disabled = true;
  EXPECT_EQ(FindItem(*menu_, kCmInputKey), nullptr);
  EXPECT_TRUE(UpdateDisabled(*menu_));
  EXPECT_NE(FindItem(*menu_, kCmInputKey), nullptr);
  View::EnableCommandRange(110, 160);
  EXPECT_TRUE(UpdateDisabled(*menu_));
  EXPECT_FALSE(close->disabled);
}

TEST_F(MenuTreeTest, ItemsAreRemovedAndAppendedAfterAGivenItem) {
  MenuItem* key1 = FindItem(*menu_, kCmInputKey);
  Menu* level = FindLevel(*menu_, key1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->Count(), 1);
  EXPECT_EQ(FindLevel(*menu_, FindItem(*menu_, kCmOutputKey)), &SubmenuOf(SubmenuOf(*menu_, "~O~utput"), "~K~ey Path"));

  for (int i = 2; i <= 5; ++i)
    AppendItems(*level, NewItem("  Key  " + std::to_string(i), "", 0, static_cast<uint16_t>(kCmInputKey + i - 1)));
  EXPECT_EQ(level->Count(), 5);
  EXPECT_EQ(level->Last()->command, kCmInputKey + 4);
  level->deflt = level->Last();

  RemoveItemsAfter(*level, key1);
  EXPECT_EQ(level->Count(), 1);
  EXPECT_EQ(key1->next, nullptr);
  EXPECT_EQ(level->deflt, nullptr);  // the default went with the removed items
  EXPECT_EQ(FindItem(*menu_, kCmInputKey + 1), nullptr);

  // Inserting in the middle keeps what followed.
  Menu& file = SubmenuOf(*menu_, "~F~ile");
  MenuItem* open = file.First();
  MenuItem* last = InsertItemsAfter(file, open, NewItem("A", "", 0, 300) + NewItem("B", "", 0, 301));
  EXPECT_EQ(last->command, 301);
  EXPECT_EQ(open->next->command, 300);
  EXPECT_EQ(last->next->command, kCmCreate);
  EXPECT_EQ(file.Count(), 16);
  // An item that is not on the level is refused.
  EXPECT_EQ(InsertItemsAfter(*level, open, NewItem("C", "", 0, 302)), nullptr);

  std::unique_ptr<MenuItem> taken = RemoveItem(file, open->next.get());
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->command, 300);
  EXPECT_EQ(taken->next, nullptr);
  EXPECT_EQ(open->next->command, 301);
  EXPECT_EQ(RemoveItem(*level, open), nullptr);
}

TEST_F(MenuTreeTest, TextsChangeInPlace) {
  MenuItem* key1 = FindItem(*menu_, kCmInputKey);
  key1->text[0] = '\xFB';  // a check mark
  EXPECT_EQ(FindItem(*menu_, kCmInputKey)->text, "\xFB Key  1");
}

TEST_F(MenuTreeTest, HotKeysAndTypedBytes) {
  struct Case {
    const char* text;
    uint8_t hot;
  } cases[] = {{"~F~ile", 'F'}, {"E~x~it", 'X'}, {"Get Position", 0}, {"~\xF0~", 0xF0}, {"a~~b", 0}, {"end~", 0}};
  for (const Case& c : cases) EXPECT_EQ(HotKeyByte(c.text), c.hot) << c.text;
  EXPECT_EQ(CStrLenCp437("~O~pen..."), 7);
  EXPECT_EQ(CStrLenCp437("\xC3\xA9"), 2);  // CP437 bytes, one cell each
  EXPECT_EQ(TypedByte(0x1E61, U'a'), 'A');
  EXPECT_EQ(TypedByte(0x0082, U'é'), 0x82);
  EXPECT_EQ(TypedByte(kKeyAltX, 0), 0);
  EXPECT_EQ(TypedByte(0x180F, 0), 0);
  EXPECT_EQ(AltHotKey(kKeyAltX, text::kAltShift), 'X');
  EXPECT_EQ(AltHotKey(kKeySpace, text::kAltShift), 0xF0);
  EXPECT_EQ(AltHotKey(kKeySpace, 0), 0);
  EXPECT_EQ(AltHotKey(0x180F, 0), 0);
}

TEST_F(MenuTreeTest, LongChainsAreFreedWithoutDeepRecursion) {
  auto level = NewMenu(nullptr);
  std::unique_ptr<MenuItem> chain;
  for (int i = 0; i < 100000; ++i) chain = NewItem("x", "", 0, 300, kNoHelpContext, std::move(chain));
  AppendItems(*level, std::move(chain));
  EXPECT_EQ(level->Count(), 100000);
  level.reset();  // would overflow the stack freed one nested destructor per item
}

}  // namespace
}  // namespace moldar::ui
