// The application's menu tree and the items of its status line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/menu.h"

namespace moldar::app {

// The menus of the menu bar: the system menu (≡), File, Input, Output,
// View, Locks, Window and Misc, with their items, key texts, key codes and
// commands. Each key-path submenu holds the one item "Key  1".
std::unique_ptr<ui::Menu> BuildMenuTree();

// One key of the status line: the text ("~Alt-X~ Exit"; empty for a key
// that shows nothing), the key code and the command.
struct StatusKey {
  std::string text;
  uint16_t key_code;
  uint16_t command;
};
// F10 (menu), Alt-X Exit, Ctrl-Home First, Ctrl-End Last, Ctrl-N Next,
// Ctrl-P Prev, for every help context.
std::vector<StatusKey> StatusKeys();

}  // namespace moldar::app
