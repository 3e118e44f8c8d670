// Menu items with a check mark, and the menu bar that moves the marks.
//
// A check item's text begins with a mark column of MarkLength characters
// and a space: CheckMark (CP437 0xFB, a check mark) when it is checked,
// MarkBlank otherwise. The menu bar toggles the mark of any item of the
// check-mark commands (1000..1100) when it sees the command, before the
// application acts on it; the application then sets the whole group with
// SetCheckGroup, so a mode chosen twice stays checked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/menu.h"
#include "platform/ui/menu_bar.h"

namespace moldar::app {

inline constexpr std::string_view kCheckMark = "\xFB";
inline constexpr std::string_view kMarkBlank = " ";
inline constexpr uint8_t kMarkLength = 1;
inline constexpr size_t kMaxItemText = 31;

// An ordinary menu item whose text has the mark column in front: "Key  1"
// becomes "  Key  1" (unchecked); a name that already begins with the check
// mark keeps it and starts checked. Name and key text are cut to 31
// characters first.
std::unique_ptr<ui::MenuItem> NewCheckItem(std::string_view name, std::string_view key_text, uint16_t key_code,
                                           uint16_t command, uint16_t help_ctx = ui::kNoHelpContext,
                                           std::unique_ptr<ui::MenuItem> next = nullptr);

// The first item of `command` that is not disabled, depth first through the
// submenus; nullptr when there is none.
ui::MenuItem* FindMenuItem(ui::Menu* root, uint16_t command);
// True when the item of `command` is found and its mark column holds CheckMark.
bool IsChecked(ui::Menu* root, uint16_t command);
// Checks an unchecked item and unchecks a checked one; nothing when not found.
void ToggleCheck(ui::Menu* root, uint16_t command);
// From the item of `first` to the end of its menu level: the item of `mark`
// gets CheckMark, every other item with a command in first..last MarkBlank.
// Nothing when the item of `first` is not found.
void SetCheckGroup(ui::Menu* root, uint16_t first, uint16_t last, uint16_t mark);

// The application's menu bar: a command of the check-mark range toggles the
// mark of its item before the bar's own handling.
class CheckMenuBar : public ui::MenuBar {
 public:
  CheckMenuBar(const ui::Rect& bounds, std::unique_ptr<ui::Menu> menu);

  void HandleEvent(ui::Event& event) override;
};

}  // namespace moldar::app
