// Check-mark items: their texts, finding them, toggling and groups.
#include "app/check_menu.h"

#include <gtest/gtest.h>

#include "app/menus.h"

namespace moldar::app {
namespace {

TEST(CheckMenuTest, NewCheckItemAddsTheMarkColumn) {
  struct Case {
    std::string name;
    std::string text;
  } cases[] = {
      {"Key  1", "  Key  1"},
      {"~N~o Locks ", "  ~N~o Locks "},
      {"\xFBKey", "\xFB Key"},   // already checked: the mark stays
      {"\xFB Key", "\xFB Key"},  // with its space
      {" Key", "  Key"},         // a blank first becomes the mark column
      {"", "  "},
      {std::string(40, 'x'), "  " + std::string(31, 'x')},  // cut to 31 first
  };
  for (const Case& c : cases) {
    auto item = NewCheckItem(c.name, "Alt-Q", 0x1000, 1010);
    EXPECT_EQ(item->text, c.text) << c.name;
    EXPECT_EQ(item->key_text, "Alt-Q");
    EXPECT_EQ(item->key_code, 0x1000);
    EXPECT_EQ(item->command, 1010);
  }
}

std::unique_ptr<ui::Menu> GroupMenu() {
  // A submenu with a group, then a second group on the top level, and a
  // second item of command 1001 behind the first.
  return ui::NewMenu(
      ui::NewSubMenu("Sub", ui::kNoHelpContext,
                     ui::NewMenu(NewCheckItem("A", "", 0, 1000) + NewCheckItem("B", "", 0, 1001) + ui::NewLine() +
                                 NewCheckItem("C", "", 0, 1002) + ui::NewItem("Other", "", 0, 300))) +
      NewCheckItem("D", "", 0, 1001) + NewCheckItem("E", "", 0, 1003));
}

TEST(CheckMenuTest, FindMenuItemIsDepthFirstAndSkipsDisabledItems) {
  auto menu = GroupMenu();
  ui::MenuItem* b = FindMenuItem(menu.get(), 1001);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text, "  B");  // inside the submenu, before the top-level D
  b->disabled = true;
  ui::MenuItem* d = FindMenuItem(menu.get(), 1001);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->text, "  D");
  EXPECT_EQ(FindMenuItem(menu.get(), 0), nullptr);  // separators and submenus are not found
  EXPECT_EQ(FindMenuItem(menu.get(), 1099), nullptr);
  EXPECT_EQ(FindMenuItem(nullptr, 1000), nullptr);
}

TEST(CheckMenuTest, ToggleAndIsChecked) {
  auto menu = GroupMenu();
  EXPECT_FALSE(IsChecked(menu.get(), 1000));
  ToggleCheck(menu.get(), 1000);
  EXPECT_TRUE(IsChecked(menu.get(), 1000));
  EXPECT_EQ(FindMenuItem(menu.get(), 1000)->text, "\xFB A");
  ToggleCheck(menu.get(), 1000);
  EXPECT_FALSE(IsChecked(menu.get(), 1000));
  ToggleCheck(menu.get(), 1099);  // not there: nothing
  EXPECT_FALSE(IsChecked(menu.get(), 1099));
}

TEST(CheckMenuTest, SetCheckGroupMarksOneOfItsLevel) {
  auto menu = GroupMenu();
  ToggleCheck(menu.get(), 1000);
  SetCheckGroup(menu.get(), 1000, 1002, 1002);
  EXPECT_FALSE(IsChecked(menu.get(), 1000));
  EXPECT_FALSE(IsChecked(menu.get(), 1001));
  EXPECT_TRUE(IsChecked(menu.get(), 1002));
  // The top-level items are on another level and stay as they are.
  ToggleCheck(menu.get(), 1003);
  SetCheckGroup(menu.get(), 1000, 1003, 1001);
  EXPECT_TRUE(IsChecked(menu.get(), 1003));
  EXPECT_TRUE(IsChecked(menu.get(), 1001));
  EXPECT_FALSE(IsChecked(menu.get(), 1002));
  // Marking a checked item again leaves it checked.
  SetCheckGroup(menu.get(), 1000, 1002, 1001);
  EXPECT_TRUE(IsChecked(menu.get(), 1001));
  // An unknown first command changes nothing.
  SetCheckGroup(menu.get(), 1050, 1060, 1002);
  EXPECT_TRUE(IsChecked(menu.get(), 1001));
}

TEST(MenuTreeTest, KeyPathSubmenusAndLockItems) {
  auto menu = BuildMenuTree();
  ASSERT_NE(FindMenuItem(menu.get(), 1005), nullptr);
  EXPECT_EQ(FindMenuItem(menu.get(), 1005)->text, "  Key  1");
  EXPECT_EQ(FindMenuItem(menu.get(), 1029)->text, "  Key  1");
  EXPECT_EQ(FindMenuItem(menu.get(), 1003)->text, "  ~M~ultiple Nowait Locks ");
  EXPECT_EQ(FindMenuItem(menu.get(), 218)->text, "~O~uptut  Device...");
  EXPECT_EQ(FindMenuItem(menu.get(), 203)->text, "~R~eset  Manager");
  EXPECT_EQ(FindMenuItem(menu.get(), 114)->key_code, 0x7500);
  EXPECT_EQ(FindMenuItem(menu.get(), 114)->key_text, "Ctrl-End");
  // Top level: the system menu and seven menus.
  std::vector<std::string> titles;
  for (ui::MenuItem* item = menu->First(); item != nullptr; item = item->next.get()) titles.push_back(item->text);
  EXPECT_EQ(titles, (std::vector<std::string>{"~\xF0~", "~F~ile", "~I~nput", "~O~utput", "~V~iew", "~L~ocks",
                                              "~W~indow", "~M~isc"}));
  // Every command of the menus is there once.
  for (uint16_t command : std::initializer_list<uint16_t>{
           100, 101, 102, 103, 104, 105, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124,
           125, 126, 127, 128, 129, 130, 131, 140, 141, 142, 143, 144, 150, 151, 201, 202, 203, 204, 205, 206, 207,
           208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 1,   4,   5,   6,   7,   8,   25,  26})
    EXPECT_NE(FindMenuItem(menu.get(), command), nullptr) << command;
}

}  // namespace
}  // namespace moldar::app
