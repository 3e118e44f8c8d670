// RadioButtons: a cluster of which exactly one item is chosen, marked (•).
// Moving the focus with the arrow keys also chooses. Data record: the
// chosen index as a 16-bit number; a value beyond the items reads as 0.
#pragma once

#include "platform/ui/cluster.h"

namespace moldar::ui {

class RadioButtons : public Cluster {
 public:
  RadioButtons(const Rect& bounds, std::vector<std::string> items);

  bool Mark(int item) const override { return item == value_; }
  void Press(int item) override { value_ = static_cast<uint16_t>(item); }
  void MovedTo(int item) override { value_ = static_cast<uint16_t>(item); }
  void SetData(const void* record) override;

 protected:
  std::u32string_view Box() const override { return U"( )"; }
  char32_t MarkChar() const override { return U'•'; }
};

}  // namespace moldar::ui
