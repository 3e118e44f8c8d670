// Menus as data: a menu is a chain of items; an item either carries a command
// (with an optional key code that chooses it from anywhere and the key text
// shown beside it), opens a submenu, or is a separator line. The chain is an
// ordinary mutable linked structure: code may change an item's text in place
// (check marks), and remove or append items at run time (menus rebuilt from
// data). Menu bars and boxes (menu_bar.h, menu_box.h) draw and run them.
//
// Texts are CP437 bytes; "~X~" marks the hot key, drawn highlighted.
//
// Building:
//
//   auto menu = NewMenu(
//       NewSubMenu("~F~ile", kNoHelpContext, NewMenu(
//           NewItem("~O~pen...", "Ctrl-O", 0x180F, 100) +
//           NewLine() +
//           NewItem("E~x~it", "Alt-X", kKeyAltX, cmQuit))) +
//       NewSubMenu("~W~indow", kNoHelpContext, NewMenu(...)));
//
// Every builder also takes the next item as its last argument, so chains can
// be nested the classic way: NewItem(..., NewLine(NewItem(...))).
//
// Disabled state: an item with a command follows the command set. The menu
// views refresh every item's `disabled` flag from it (UpdateDisabled) when the
// command set changes and when a menu opens; a flag set by hand on such an
// item holds until then. Submenu items keep the flag they are given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/commands.h"

namespace moldar::ui {

struct Menu;

struct MenuItem {
  MenuItem() = default;
  // Frees the rest of the chain without recursing once per item.
  ~MenuItem();
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  std::string text;       // CP437 with "~X~"; empty for a separator line
  std::string key_text;   // CP437, drawn right-aligned ("Ctrl-O"); empty for none
  uint16_t key_code = 0;  // PC key code that chooses the item from anywhere; 0 for none
  uint16_t command = 0;   // 0 for submenus and separators
  bool disabled = false;
  uint16_t help_ctx = kNoHelpContext;
  std::unique_ptr<Menu> submenu;  // for a submenu item
  std::unique_ptr<MenuItem> next;

  bool IsSeparator() const { return text.empty() && command == 0 && !submenu; }
  bool IsSubmenu() const { return submenu != nullptr; }
  // The hot-key byte ("~X~" -> 'X', ASCII letters upper-cased), 0 for none.
  uint8_t HotKey() const;
  // Not a separator, not disabled, and (for a command) enabled in the
  // command set: the item can be chosen or opened.
  bool Selectable() const;
};

struct Menu {
  std::unique_ptr<MenuItem> items;
  // The item highlighted when the menu opens (the last one chosen), or
  // nullptr for the first selectable one. Cleared when it is removed.
  MenuItem* deflt = nullptr;

  MenuItem* First() const { return items.get(); }
  int Count() const;
  bool Holds(const MenuItem* item) const;  // on this level
  MenuItem* Last() const;
};

// --- Builders ------------------------------------------------------------------

std::unique_ptr<MenuItem> NewItem(std::string text, std::string key_text, uint16_t key_code, uint16_t command,
                                  uint16_t help_ctx = kNoHelpContext, std::unique_ptr<MenuItem> next = nullptr);
std::unique_ptr<MenuItem> NewSubMenu(std::string text, uint16_t help_ctx, std::unique_ptr<Menu> submenu,
                                     std::unique_ptr<MenuItem> next = nullptr);
std::unique_ptr<MenuItem> NewLine(std::unique_ptr<MenuItem> next = nullptr);
std::unique_ptr<Menu> NewMenu(std::unique_ptr<MenuItem> items);

// Appends chain b after the last item of chain a; returns a (or b when a is
// empty).
std::unique_ptr<MenuItem> operator+(std::unique_ptr<MenuItem> a, std::unique_ptr<MenuItem> b);

// --- Searching the tree --------------------------------------------------------

// Depth first: a submenu item's items are searched before the items after
// it. Separators and disabled items are never found.
MenuItem* FindItem(const Menu& root, uint16_t command);
// The enabled item (not disabled, command enabled) whose key code is code,
// depth first; nullptr for code 0 or no match.
MenuItem* FindKeyCode(const Menu& root, uint16_t code);
// The item on this level whose hot key is the byte ch (compared upper-cased),
// selectable or not; nullptr when none.
MenuItem* FindHotKey(const Menu& level, uint8_t ch);
// The menu (root or a submenu) whose own chain holds item; nullptr when the
// item is not in the tree.
Menu* FindLevel(Menu& root, const MenuItem* item);

// --- Changing the tree ---------------------------------------------------------

// Inserts the chain after item (which must be on level) and returns the last
// inserted item. Items that followed item follow the chain.
MenuItem* InsertItemsAfter(Menu& level, MenuItem* item, std::unique_ptr<MenuItem> chain);
// Appends the chain at the end of level; returns its last item.
MenuItem* AppendItems(Menu& level, std::unique_ptr<MenuItem> chain);
// Frees every item that follows item on level; item then has no successor.
void RemoveItemsAfter(Menu& level, MenuItem* item);
// Takes item out of level and returns it (its next cleared); nullptr when it
// is not on level.
std::unique_ptr<MenuItem> RemoveItem(Menu& level, MenuItem* item);

// Sets the disabled flag of every item with a command from the command set,
// through every submenu. True when any flag changed.
bool UpdateDisabled(Menu& root);

// The hot-key byte of a CP437 hot-key text, upper-cased for ASCII letters.
uint8_t HotKeyByte(std::string_view cp437);
// Cells a CP437 hot-key text takes (one per byte, the tildes not counted).
int CStrLenCp437(std::string_view cp437);
// The CP437 byte a key event types (its text, or the low byte of the code),
// upper-cased for ASCII letters; 0 when it types none.
uint8_t TypedByte(uint16_t key_code, char32_t text);

}  // namespace moldar::ui
