/*
 * Toggles one bit per item: pressing item 3 flips 0x0008, and items outside 0..15 change nothing.
 */
#include "platform/ui/check_boxes.h"

namespace moldar::ui {

CheckBoxes::CheckBoxes(const Rect& bounds, std::vector<std::string> items) : Cluster(bounds, std::move(items)) {}

void CheckBoxes::Press(int item) {
  if (item >= 0 && item < 16) value_ = static_cast<uint16_t>(value_ ^ (1u << item));
}

}  // namespace moldar::ui
