// The program's help: a topic with a hint for every menu item, a topic for
// every window and dialog, every key in the Keys list, and F1 in front of
// a real window.
#include "app/help_topics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "app/utility_app.h"
#include "app_test_support.h"
#include "platform/text/cp437.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/help.h"
#include "views/help_contexts.h"

namespace moldar::app {
namespace {

using testing::AppHarness;

void EachItem(const ui::Menu& menu, const std::function<void(const ui::MenuItem&)>& f) {
  for (const ui::MenuItem* item = menu.First(); item; item = item->next.get()) {
    if (item->IsSeparator()) continue;
    if (item->IsSubmenu())
      EachItem(*item->submenu, f);
    else
      f(*item);
  }
}

TEST(HelpTopicsTest, EveryMenuItemWindowAndDialogHasItsTopic) {
  AppHarness h;
  UtilityApp& app = h.Start();
  const ui::HelpTable& table = ui::GlobalHelpTable();
  int items = 0;
  EachItem(*app.MenuTree(), [&](const ui::MenuItem& item) {
    ++items;
    SCOPED_TRACE(item.text);
    ASSERT_NE(item.help_ctx, ui::kNoHelpContext);
    const ui::HelpTopic* topic = table.Find(item.help_ctx);
    ASSERT_NE(topic, nullptr);
    EXPECT_FALSE(topic->hint.empty());
    EXPECT_FALSE(topic->title.empty());
  });
  EXPECT_GT(items, 60);
  const std::vector<uint16_t> contexts = {views::kDataBufferHelpContext,
                                          views::kKeyBufferHelpContext,
                                          views::kKeyBrowserHelpContext,
                                          views::kFieldsHelpContext,
                                          views::kStatisticsHelpContext,
                                          views::kOpenDialogHelpContext,
                                          views::kFileDialogHelpContext,
                                          views::kCreateDialogHelpContext,
                                          views::kKeySegmentDialogHelpContext,
                                          views::kPageSizeDialogHelpContext,
                                          views::kPageSizeTableHelpContext,
                                          views::kSetOwnerDialogHelpContext,
                                          views::kTypedKeyDialogHelpContext,
                                          views::kSearchDialogHelpContext,
                                          views::kColorDialogHelpContext,
                                          views::kAllKeysHelpContext,
                                          ui::kNoHelpContext};
  for (uint16_t context : contexts) {
    const ui::HelpTopic* topic = table.Find(context);
    ASSERT_NE(topic, nullptr) << context;
    EXPECT_FALSE(topic->text.empty()) << context;
  }
  // Hints go on the status line: plain ASCII.
  for (const ui::HelpTopic& topic : table.Topics())
    for (unsigned char c : topic.hint) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << topic.title;
}

TEST(HelpTopicsTest, TheKeysItemListsEveryKeyOfTheMenus) {
  AppHarness h;
  UtilityApp& app = h.Start();
  const ui::HelpTopic* all = ui::GlobalHelpTable().Find(views::kAllKeysHelpContext);
  ASSERT_NE(all, nullptr);
  EachItem(*app.MenuTree(), [&](const ui::MenuItem& item) {
    if (item.key_text.empty()) return;
    EXPECT_NE(all->text.find(text::Cp437ToUtf8(item.key_text)), std::string::npos) << item.key_text;
  });
  for (const char* key : {"F1", "F10", "Ctrl-Z", "Alt-1..Alt-9", "Ctrl-PgDn", "Ctrl-F", "Ctrl-T", "Space", "Tab"})
    EXPECT_NE(all->text.find(key), std::string::npos) << key;
  h.Command(cmKeysHelp);  // runs until the terminal's Esc closes it
  EXPECT_TRUE(h.Terminal().Showed("Keys"));
  EXPECT_TRUE(h.Terminal().Showed("help for what is in front"));
}

// (F1 itself goes the way of any key no view takes: the end-to-end tests
// press it in the real program.)
TEST(HelpTopicsTest, HelpInFrontOfTheDataBufferShowsItsKeysAndTheStatusLineItsHelpItem) {
  AppHarness h;
  const std::string path = testing::MakeTestFile(h.Directory(), "help.dat", 1, 3);
  h.Start({path});
  h.Command(cmDataBuffer);
  h.Terminal().ClearShown();
  h.Command(ui::cmHelp);                                // runs until the terminal's Esc closes it
  EXPECT_TRUE(h.Terminal().Showed("═ Data Buffer ═"));  // the help's title (the window's names its file)
  EXPECT_TRUE(h.Terminal().Showed("undo the last change"));
  EXPECT_NE(h.Row(24).find("F1 Help"), std::string::npos) << h.Row(24);
}

}  // namespace
}  // namespace moldar::app
