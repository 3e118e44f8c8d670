/*
 * Builds, searches and edits menu trees in which each item owns its successor and its submenu
 * through unique_ptr. The builders return detached chains that operator+ joins and NewMenu wraps,
 * while the searches hand out raw pointers that stay good only as long as the item lives. Edits
 * splice the next links of one level, and the removals clear that level's deflt when its item
 * goes. UpdateDisabled copies the command set into the stored flags, which FindItem reads alone
 * and Selectable combines with a live query.
 */
#include "platform/ui/menu.h"

#include "platform/text/cp437.h"
#include "platform/ui/view.h"

namespace moldar::ui {

namespace {

// Bytes from 0x80 up pass unchanged, so accented CP437 letters match as hot keys only in the same
// case.
uint8_t UpperAscii(uint8_t b) { return (b >= 'a' && b <= 'z') ? static_cast<uint8_t>(b - 32) : b; }

}  // namespace

// Each assignment detaches the next link before the old item is deleted, so that item's destructor
// finds no chain left. Submenus still nest, one round of destructors per menu level.
MenuItem::~MenuItem() {
  // A long chain would otherwise be freed by one nested destructor per item.
  std::unique_ptr<MenuItem> rest = std::move(next);
  while (rest) rest = std::move(rest->next);
}

uint8_t MenuItem::HotKey() const { return HotKeyByte(text); }

bool MenuItem::Selectable() const {
  if (IsSeparator() || disabled) return false;
  // A submenu has command 0 and depends on its flag alone. A command is looked up live, so an item
  // can be unselectable before UpdateDisabled has refreshed its flag.
  return command == 0 || View::CommandEnabled(command);
}

int Menu::Count() const {
  int n = 0;
  for (const MenuItem* p = items.get(); p; p = p->next.get()) ++n;
  return n;
}

bool Menu::Holds(const MenuItem* item) const {
  if (!item) return false;
  // Only addresses are compared; item itself is never dereferenced.
  for (const MenuItem* p = items.get(); p; p = p->next.get())
    if (p == item) return true;
  return false;
}

MenuItem* Menu::Last() const {
  MenuItem* p = items.get();
  while (p && p->next) p = p->next.get();
  return p;
}

// --- Builders ---------------------------------------------------------------------

std::unique_ptr<MenuItem> NewItem(std::string text, std::string key_text, uint16_t key_code, uint16_t command,
                                  uint16_t help_ctx, std::unique_ptr<MenuItem> next) {
  auto item = std::make_unique<MenuItem>();
  item->text = std::move(text);
  item->key_text = std::move(key_text);
  item->key_code = key_code;
  item->command = command;
  item->help_ctx = help_ctx;
  item->next = std::move(next);
  return item;
}

std::unique_ptr<MenuItem> NewSubMenu(std::string text, uint16_t help_ctx, std::unique_ptr<Menu> submenu,
                                     std::unique_ptr<MenuItem> next) {
  auto item = std::make_unique<MenuItem>();
  item->text = std::move(text);
  item->help_ctx = help_ctx;
  // A null submenu becomes an empty menu, since IsSubmenu tests this pointer and the tree walks
  // dereference it.
  item->submenu = submenu ? std::move(submenu) : std::make_unique<Menu>();
  item->next = std::move(next);
  return item;
}

std::unique_ptr<MenuItem> NewLine(std::unique_ptr<MenuItem> next) {
  auto item = std::make_unique<MenuItem>();
  // Empty text, command 0 and no submenu together are what IsSeparator tests for.
  item->next = std::move(next);
  return item;
}

std::unique_ptr<Menu> NewMenu(std::unique_ptr<MenuItem> items) {
  auto menu = std::make_unique<Menu>();
  menu->items = std::move(items);
  return menu;
}

std::unique_ptr<MenuItem> operator+(std::unique_ptr<MenuItem> a, std::unique_ptr<MenuItem> b) {
  if (!a) return b;
  MenuItem* last = a.get();
  while (last->next) last = last->next.get();
  last->next = std::move(b);
  return a;
}

// --- Searching ----------------------------------------------------------------------

MenuItem* FindItem(const Menu& root, uint16_t command) {
  for (MenuItem* p = root.items.get(); p; p = p->next.get()) {
    // A submenu's own disabled flag is not looked at, so items inside a disabled submenu can still
    // be found.
    if (p->IsSubmenu()) {
      if (MenuItem* found = FindItem(*p->submenu, command)) return found;
      continue;
    }
    if (p->IsSeparator() || p->disabled) continue;
    if (p->command == command) return p;
  }
  return nullptr;
}

MenuItem* FindKeyCode(const Menu& root, uint16_t code) {
  // Code 0 marks an item without a key and would otherwise match the first such item.
  if (code == 0) return nullptr;
  for (MenuItem* p = root.items.get(); p; p = p->next.get()) {
    if (p->IsSubmenu()) {
      if (MenuItem* found = FindKeyCode(*p->submenu, code)) return found;
      continue;
    }
    if (p->key_code == code && p->command != 0 && p->Selectable()) return p;
  }
  return nullptr;
}

MenuItem* FindHotKey(const Menu& level, uint8_t ch) {
  // HotKey returns 0 for a text without a mark, so 0 must not be searched for.
  if (ch == 0) return nullptr;
  ch = UpperAscii(ch);
  for (MenuItem* p = level.items.get(); p; p = p->next.get())
    if (!p->IsSeparator() && p->HotKey() == ch) return p;
  return nullptr;
}

Menu* FindLevel(Menu& root, const MenuItem* item) {
  if (!item) return nullptr;
  for (MenuItem* p = root.items.get(); p; p = p->next.get()) {
    if (p == item) return &root;
    if (p->IsSubmenu())
      if (Menu* found = FindLevel(*p->submenu, item)) return found;
  }
  return nullptr;
}

// --- Changing -----------------------------------------------------------------------

MenuItem* InsertItemsAfter(Menu& level, MenuItem* item, std::unique_ptr<MenuItem> chain) {
  // The chain was passed by value, so it is freed when item is not on this level.
  if (!chain || !level.Holds(item)) return nullptr;
  MenuItem* last = chain.get();
  while (last->next) last = last->next.get();
  // The chain's tail must take over the old successors before item->next is overwritten, or they
  // would be freed. With A, C and the chain X, Y the result is A, X, Y, C, and Y is returned.
  last->next = std::move(item->next);
  item->next = std::move(chain);
  return last;
}

MenuItem* AppendItems(Menu& level, std::unique_ptr<MenuItem> chain) {
  if (!chain) return nullptr;
  MenuItem* tail = level.Last();
  if (!tail) {
    level.items = std::move(chain);
    return level.Last();
  }
  return InsertItemsAfter(level, tail, std::move(chain));
}

void RemoveItemsAfter(Menu& level, MenuItem* item) {
  if (!level.Holds(item)) return;
  // deflt is compared while the items still exist; after the reset it would dangle.
  for (const MenuItem* p = item->next.get(); p; p = p->next.get())
    if (level.deflt == p) level.deflt = nullptr;
  item->next.reset();
}

std::unique_ptr<MenuItem> RemoveItem(Menu& level, MenuItem* item) {
  if (!item) return nullptr;
  // link addresses the pointer that owns the candidate, either level.items or the previous item's
  // next, so the first item needs no special case.
  std::unique_ptr<MenuItem>* link = &level.items;
  while (*link && link->get() != item) link = &(*link)->next;
  if (!*link) return nullptr;
  // Ownership leaves the link before the link is overwritten, which keeps item alive and leaves
  // its next empty.
  std::unique_ptr<MenuItem> taken = std::move(*link);
  *link = std::move(taken->next);
  if (level.deflt == item) level.deflt = nullptr;
  return taken;
}

bool UpdateDisabled(Menu& root) {
  bool changed = false;
  for (MenuItem* p = root.items.get(); p; p = p->next.get()) {
    if (p->IsSubmenu()) {
      // The recursive call stands left of || so that it runs even when changed is already true.
      changed = UpdateDisabled(*p->submenu) || changed;
    } else if (p->command != 0) {
      bool disabled = !View::CommandEnabled(p->command);
      if (disabled != p->disabled) {
        p->disabled = disabled;
        changed = true;
      }
    }
  }
  return changed;
}

// --- Hot keys -----------------------------------------------------------------------

uint8_t HotKeyByte(std::string_view cp437) {
  size_t p = cp437.find('~');
  // Only the first tilde counts: "E~x~it" finds it at 1 and gives 'X'. A tilde at the end or a
  // doubled one gives 0.
  if (p == std::string_view::npos || p + 1 >= cp437.size() || cp437[p + 1] == '~') return 0;
  return UpperAscii(static_cast<uint8_t>(cp437[p + 1]));
}

int CStrLenCp437(std::string_view cp437) {
  int n = 0;
  // "~F~ile" has six bytes and takes four cells.
  for (char c : cp437)
    if (c != '~') ++n;
  return n;
}

uint8_t TypedByte(uint16_t key_code, char32_t text) {
  if (text != 0) {
    int b = text::UnicodeToCp437(text);
    // Control bytes and negative results count as nothing typed.
    if (b < 0x20) return 0;
    return UpperAscii(static_cast<uint8_t>(b));
  }
  // Without text the low byte decides: 0x180F gives 0x0F, which is below 0x20, so 0.
  uint8_t c = static_cast<uint8_t>(key_code & 0xFF);
  return c < 0x20 ? 0 : UpperAscii(c);
}

}  // namespace moldar::ui
