// ColorSelector: a grid of colours, four to a row and three cells each, to
// pick a foreground (16 colours, 4 rows) or a background (8 colours, 2
// rows). The chosen colour carries a ◘ mark. Arrow keys move the choice
// (wrapping), a click or a drag chooses the colour under the mouse; every
// change is broadcast to the owner (cmColorForegroundChanged or
// cmColorBackgroundChanged, info: the selector). The cells are drawn in the
// colours themselves, not through a palette.
#pragma once

#include <cstdint>

#include "platform/ui/view.h"

namespace moldar::ui {

class ColorSelector : public View {
 public:
  enum class Kind : uint8_t { kForeground, kBackground };
  ColorSelector(const Rect& bounds, Kind kind);

  Kind GetKind() const { return kind_; }
  int Count() const { return kind_ == Kind::kForeground ? 16 : 8; }
  int Color() const { return color_; }
  // Shows a colour without announcing it.
  void SetColor(int color);
  // The colour at a local position, or -1.
  int ColorAt(Point local) const;

  void Draw() override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;

 private:
  void Choose(int color);

  Kind kind_;
  int color_ = 0;
};

// ColorDisplay: a sample text ("Text " repeated) in the attribute being
// edited.
class ColorDisplay : public View {
 public:
  explicit ColorDisplay(const Rect& bounds, std::string text = "Text ");

  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr);

  void Draw() override;

 private:
  std::u32string text_;
  uint8_t attr_ = 0x07;
};

}  // namespace moldar::ui
