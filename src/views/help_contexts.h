// The help contexts of the program's windows, dialogs and menu items. A
// view names its context in help_ctx; the help table (the application's
// help topics) holds the title, the status-line hint and the keys of each.
#pragma once

#include <cstdint>

namespace moldar::views {

enum : uint16_t {
  hcDataBuffer = 100,
  hcKeyBuffer = 101,
  hcKeyBrowser = 102,
  hcFields = 103,
  hcStatistics = 104,
  hcOpenDialog = 110,
  hcFileDialog = 111,
  hcCreateDialog = 112,
  hcKeySegmentDialog = 113,
  hcPageSizeDialog = 114,
  hcPageSizeTable = 115,
  hcSetOwnerDialog = 116,
  hcTypedKeyDialog = 117,
  hcSearchDialog = 118,
  hcColorDialog = 119,
  hcMessage = 120,
  // Every key of the program, in one list.
  hcAllKeys = 150,
  // A menu item's context is this plus its command.
  hcMenuItemBase = 0x1000,
};

constexpr uint16_t MenuItemHelpContext(uint16_t command) {
  return command == 0 ? 0 : static_cast<uint16_t>(hcMenuItemBase + command);
}

}  // namespace moldar::views
