// ScrollBar: vertical when its width is 1, horizontal otherwise. A value
// between min and max is shown by the thumb; the arrows step by the arrow
// step and the page areas by the page step, and the thumb can be dragged.
// Pressing the bar first broadcasts cmScrollBarClicked to the owner; every
// change of the value broadcasts cmScrollBarChanged; both carry the bar as
// info. With OptionFlag::kPostProcess (ScrollBarOption::kHandleKeyboard) a visible bar also takes the
// keys: vertical Up, Down, PgUp, PgDn, Ctrl+PgUp, Ctrl+PgDn; horizontal
// Left, Right, Ctrl+Left, Ctrl+Right, Home, End. The mouse wheel over the
// bar steps it by three arrow steps.
//
// Palette (3 entries, into the window's 4, 5, 5): page area, arrows, thumb.
#pragma once

#include "platform/ui/view.h"

namespace moldar::ui {

// Parts of a scroll bar.
enum class ScrollPart : int8_t {
  kNone = -1,  // outside the bar
  kLeftArrow = 0,
  kRightArrow = 1,
  kPageLeft = 2,
  kPageRight = 3,
  kUpArrow = 4,
  kDownArrow = 5,
  kPageUp = 6,
  kPageDown = 7,
  kThumb = 8,
};

class ScrollBar : public View {
 public:
  explicit ScrollBar(const Rect& bounds);

  bool Vertical() const { return Size().x == 1; }
  int Value() const { return value_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int PageStep() const { return page_step_; }
  int ArrowStep() const { return arrow_step_; }

  // max is raised to min, value kept within; redraws and broadcasts
  // cmScrollBarChanged when the value changed.
  void SetParams(int value, int min, int max, int page_step, int arrow_step);
  void SetValue(int value);
  void SetRange(int min, int max);
  void SetStep(int page_step, int arrow_step);

  // How much a press on part moves the value (arrows: the arrow step, page
  // areas: the page step, negative towards min).
  virtual int ScrollStep(ScrollPart part) const;
  // Called after every change of the value (the bar has been redrawn):
  // broadcasts cmScrollBarChanged to the owner.
  virtual void ScrollDraw();

  void Draw() override;
  void HandleEvent(Event& event) override;
  std::string_view GetPalette() const override;

  // The part at a position inside the bar (view coordinates), or kNone.
  ScrollPart PartAt(Point local) const;
  // Cell of the thumb along the bar (0 is the first arrow).
  int ThumbPos() const;

 private:
  int TrackLength() const;  // cells between the arrows
  int value_ = 0;
  int min_ = 0;
  int max_ = 0;
  int page_step_ = 1;
  int arrow_step_ = 1;
};

}  // namespace moldar::ui
