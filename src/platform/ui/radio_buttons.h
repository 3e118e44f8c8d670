// RadioButtons: a cluster of which exactly one item is chosen, marked (•).
// Moving the focus with the arrow keys also chooses. The value is the
// chosen index; SetValue with one beyond the items chooses the first, and
// puts the focus on the chosen item.
#pragma once

#include "platform/ui/cluster.h"

namespace moldar::ui {

class RadioButtons : public Cluster {
 public:
  RadioButtons(const Rect& bounds, std::vector<std::string> items);

  bool Mark(int item) const override { return item == value_; }
  void Press(int item) override { value_ = static_cast<uint16_t>(item); }
  void MovedTo(int item) override { value_ = static_cast<uint16_t>(item); }
  void SetValue(uint16_t value) override;

 protected:
  std::u32string_view Box() const override { return U"( )"; }
  char32_t MarkChar() const override { return U'•'; }
};

}  // namespace moldar::ui
