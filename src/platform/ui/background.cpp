/*
 * Fills its whole area with one pattern character and redraws when the pattern is replaced.
 */
#include "platform/ui/background.h"

namespace moldar::ui {

Background::Background(const Rect& bounds, char32_t pattern) : View(bounds), pattern_(pattern) {
  grow_mode = GrowFlag::kHiX | GrowFlag::kHiY;
}

void Background::SetPattern(char32_t pattern) {
  pattern_ = pattern;
  DrawView();
}

void Background::Draw() {
  DrawBuffer b(Size().x);
  b.MoveChar(0, pattern_, MapColor(1), Size().x);
  // The buffer holds a single row, which is written to all Size().y rows.
  WriteLine(0, 0, Size().x, Size().y, b);
}

std::string_view Background::GetPalette() const {
  static const Palette p = MakePalette({kAppDesktop});
  return p;
}

}  // namespace moldar::ui
