#include "platform/ui/radio_buttons.h"

namespace moldar::ui {

RadioButtons::RadioButtons(const Rect& bounds, std::vector<std::string> items) : Cluster(bounds, std::move(items)) {}

void RadioButtons::SetValue(uint16_t value) {
  // The focus sits on the chosen button, so that the arrows move on from it.
  Cluster::SetValue(value < Count() ? value : 0);
  FocusItem(value_);
}

}  // namespace moldar::ui
