#include "platform/ui/radio_buttons.h"

namespace moldar::ui {

RadioButtons::RadioButtons(const Rect& bounds, std::vector<std::string> items) : Cluster(bounds, std::move(items)) {}

void RadioButtons::SetData(const void* record) {
  Cluster::SetData(record);
  if (value_ >= Count()) value_ = 0;
  FocusItem(value_);
}

}  // namespace moldar::ui
