// What the colour dialog offers: named groups of named palette entries,
// each item naming a 1-based index into the application palette.
//
//   std::vector<ColorGroup> groups = {
//       {"Desktop", {{"Background", 1}}},
//       {"Menus", {{"Normal item", 2}, {"Disabled item", 3}}},
//   };
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace moldar::ui {

struct ColorItem {
  std::string name;   // UTF-8
  uint8_t index = 0;  // application palette entry, 1-based
};

struct ColorGroup {
  std::string name;  // UTF-8
  std::vector<ColorItem> items;
};

// Broadcasts among the parts of the colour dialog (info: the sender).
enum : uint16_t {
  cmColorForegroundChanged = 71,
  cmColorBackgroundChanged = 72,
  cmColorGroupFocused = 73,
  cmColorItemFocused = 74,
};

}  // namespace moldar::ui
