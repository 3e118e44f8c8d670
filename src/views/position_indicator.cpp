/*
 * Draws the cursor position over a strip of frame line. SetValue and SetState trigger a redraw
 * only when the number or the dragging state really changes.
 */
#include "views/position_indicator.h"

#include <cstring>
#include <string>

#include "platform/ui/draw_buffer.h"
#include "platform/ui/palette.h"

namespace moldar::views {

PositionIndicator::PositionIndicator(const ui::Rect& bounds) : ui::View(bounds) {}

void PositionIndicator::SetValue(uint16_t value) {
  if (value == value_) return;
  value_ = value;
  DrawView();
}

void PositionIndicator::Draw() {
  const bool dragging = GetState(ui::StateFlag::kDragging);
  const uint8_t attr = MapColor(dragging ? 2 : 1);
  const char fill = static_cast<char>(dragging ? 0xC4 : 0xCD);
  ui::DrawBuffer b(Size().x);
  b.MoveCp437(0, std::string(static_cast<size_t>(Size().x), fill), attr);
  // Overwrites the start of the fill, leaving line characters after it. The largest value, 65535,
  // makes 13 characters, exactly kWidth.
  b.MoveCp437(0, " Pos : " + std::to_string(value_) + " ", attr);
  WriteLine(0, 0, Size().x, Size().y, b);
}

std::string_view PositionIndicator::GetPalette() const {
  static const ui::Palette palette = ui::MakePalette({2, 3});
  return palette;
}

void PositionIndicator::SetState(ui::StateFlags state, bool enable) {
  // Taken before the base call, which may change the flag.
  const bool was_dragging = GetState(ui::StateFlag::kDragging);
  ui::View::SetState(state, enable);
  if ((state & ui::StateFlag::kDragging) && was_dragging != GetState(ui::StateFlag::kDragging)) DrawView();
}

}  // namespace moldar::views
