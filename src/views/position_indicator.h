// PositionIndicator: " Pos : <n> " on the bottom frame row of a buffer
// window, n being the 1-based position of the byte under the cursor.
#pragma once

#include <cstdint>

#include "platform/ui/view.h"

namespace moldar::views {

class PositionIndicator : public ui::View {
 public:
  static constexpr int kWidth = 13;

  explicit PositionIndicator(const ui::Rect& bounds);

  uint16_t Value() const { return value_; }
  // Stores the value; redraws only when it changed.
  void SetValue(uint16_t value);

  void Draw() override;
  // Two entries: the window's active frame and its frame icons.
  std::string_view GetPalette() const override;
  // A change of the dragging state redraws (the frame changes its lines).
  void SetState(ui::StateFlags state, bool enable) override;

 private:
  uint16_t value_ = 1;
};

}  // namespace moldar::views
