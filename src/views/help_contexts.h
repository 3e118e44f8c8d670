// The help contexts of the program's windows, dialogs and menu items. A
// view names its context in help_ctx; the help table (the application's
// help topics) holds the title, the status-line hint and the keys of each.
#pragma once

#include <cstdint>

namespace moldar::views {

enum : uint16_t {
  kDataBufferHelpContext = 100,
  kKeyBufferHelpContext = 101,
  kKeyBrowserHelpContext = 102,
  kFieldsHelpContext = 103,
  kStatisticsHelpContext = 104,
  kOpenDialogHelpContext = 110,
  kFileDialogHelpContext = 111,
  kCreateDialogHelpContext = 112,
  kKeySegmentDialogHelpContext = 113,
  kPageSizeDialogHelpContext = 114,
  kPageSizeTableHelpContext = 115,
  kSetOwnerDialogHelpContext = 116,
  kTypedKeyDialogHelpContext = 117,
  kSearchDialogHelpContext = 118,
  kColorDialogHelpContext = 119,
  kMessageHelpContext = 120,
  // Every key of the program, in one list.
  kAllKeysHelpContext = 150,
  // A menu item's context is this plus its command.
  kMenuItemHelpContextBase = 0x1000,
};

constexpr uint16_t MenuItemHelpContext(uint16_t command) {
  return command == 0 ? 0 : static_cast<uint16_t>(kMenuItemHelpContextBase + command);
}

}  // namespace moldar::views
