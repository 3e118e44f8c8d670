// CheckBoxes: a cluster of independent choices, marked [X]. The value is a
// 16-bit set, bit i for item i (items beyond 16 cannot be stored; bits of
// items that do not exist are kept as given).
#pragma once

#include "platform/ui/cluster.h"

namespace moldar::ui {

class CheckBoxes : public Cluster {
 public:
  CheckBoxes(const Rect& bounds, std::vector<std::string> items);

  bool Mark(int item) const override { return item < 16 && (value_ & (1u << item)) != 0; }
  void Press(int item) override;

 protected:
  std::u32string_view Box() const override { return U"[ ]"; }
  char32_t MarkChar() const override { return U'X'; }
};

}  // namespace moldar::ui
