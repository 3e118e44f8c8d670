/*
 * Keeps check marks in the first column of menu item texts, with no separate flag for the checked
 * state. Reading a mark, toggling it and setting a group all begin with the same recursive search
 * by command number. The menu bar's handler toggles the mark and then passes the same event on to
 * its base class.
 */
#include "app/check_menu.h"

#include "app/app_commands.h"

namespace moldar::app {

namespace {

bool HasMark(const ui::MenuItem& item) { return std::string_view(item.text).substr(0, kMarkLength) == kCheckMark; }

// An empty text is padded to one blank first. The mark then overwrites the first column in place,
// so the name does not shift.
void SetMark(ui::MenuItem& item, std::string_view mark) {
  if (item.text.size() < kMarkLength) item.text.resize(kMarkLength, ' ');
  item.text.replace(0, kMarkLength, mark.substr(0, kMarkLength));
}

// Submenu items are entered, even disabled ones, but never returned themselves. Command 0 matches
// nothing.
ui::MenuItem* FindIn(ui::MenuItem* item, uint16_t command) {
  for (; item != nullptr; item = item->next.get()) {
    if (item->IsSubmenu()) {
      if (ui::MenuItem* found = FindIn(item->submenu->First(), command)) return found;
    } else if (item->command != 0 && item->command == command && !item->disabled) {
      return item;
    }
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<ui::MenuItem> NewCheckItem(std::string_view name, std::string_view key_text, uint16_t key_code,
                                           uint16_t command, uint16_t help_ctx, std::unique_ptr<ui::MenuItem> next) {
  std::string text(name.substr(0, kMaxItemText));
  if (std::string_view(text).substr(0, kMarkLength) != kCheckMark) text.insert(0, kMarkBlank);
  // A name that starts with a blank gets no second one: " Key" and "Key" both end as "  Key".
  if (text.size() <= kMarkLength || text[kMarkLength] != ' ') text.insert(kMarkLength, " ");
  return ui::NewItem(std::move(text), std::string(key_text.substr(0, kMaxItemText)), key_code, command, help_ctx,
                     std::move(next));
}

ui::MenuItem* FindMenuItem(ui::Menu* root, uint16_t command) {
  if (root == nullptr) return nullptr;
  return FindIn(root->First(), command);
}

bool IsChecked(ui::Menu* root, uint16_t command) {
  ui::MenuItem* item = FindMenuItem(root, command);
  return item != nullptr && HasMark(*item);
}

void ToggleCheck(ui::Menu* root, uint16_t command) {
  ui::MenuItem* item = FindMenuItem(root, command);
  if (item == nullptr) return;
  SetMark(*item, HasMark(*item) ? kMarkBlank : kCheckMark);
}

void SetCheckGroup(ui::Menu* root, uint16_t first, uint16_t last, uint16_t mark) {
  // Follows only the sibling links, so items inside submenus are not reached. Disabled siblings
  // still get their mark, unlike in the search.
  for (ui::MenuItem* item = FindMenuItem(root, first); item != nullptr; item = item->next.get()) {
    if (item->command == mark)
      SetMark(*item, kCheckMark);
    else if (item->command >= first && item->command <= last)
      SetMark(*item, kMarkBlank);
  }
}

CheckMenuBar::CheckMenuBar(const ui::Rect& bounds, std::unique_ptr<ui::Menu> menu) : MenuBar(bounds, std::move(menu)) {}

void CheckMenuBar::HandleEvent(ui::Event& event) {
  if (event.what == ui::EventKind::kCommand && event.message.command >= kCheckCommands.first &&
      event.message.command <= kCheckCommands.last)
    ToggleCheck(&Tree(), event.message.command);
  MenuBar::HandleEvent(event);
}

}  // namespace moldar::app
