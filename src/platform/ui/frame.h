// Frame: the border of a window. It covers the whole window, draws the edge
// (double lines while the window is active, single otherwise and while it is
// being dragged), the title centred on the top line (cut to fit), the window
// number as digits at the top right, the close icon [■] at the top left and
// the zoom icon ([↑], or [↕] while zoomed) at the top right, and a single
// line round every sibling that has OptionFlag::kFramed, joined to the edges. It turns
// mouse presses into window actions: the close and zoom icons (commands
// cmClose and cmZoom with the window as info), dragging the top line moves
// the window, dragging the bottom-right corner resizes it, and a double
// click on the top line zooms.
//
// Palette (5 entries, into the window's): 1 passive frame, 2 passive title,
// 3 active frame, 4 active title, 5 icons (also the dragged frame).
#pragma once

#include "platform/ui/view.h"

namespace moldar::ui {

class Window;

class Frame : public View {
 public:
  explicit Frame(const Rect& bounds);

  void Draw() override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  std::string_view GetPalette() const override;

 private:
  Window* OwnerWindow() const;
  // Tracks a press on an icon until release; true when released on it.
  bool TrackIcon(Event& event, int x0, int x1);
};

}  // namespace moldar::ui
