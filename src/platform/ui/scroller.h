// Scroller: a view onto a larger surface of limit.x by limit.y cells, shown
// from delta (the top-left cell shown). Linked scroll bars drive delta: a
// change of their value scrolls the view, moving the cursor with the text.
// Subclasses draw the surface from Delta(). The scroll bars show while the
// scroller is both active and selected and hide otherwise.
//
// Palette (2 entries, into the window's 6, 7): normal text, selected text.
#pragma once

#include "platform/ui/view.h"

namespace moldar::ui {

class ScrollBar;

class Scroller : public View {
 public:
  Scroller(const Rect& bounds, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar);

  Point Delta() const { return delta_; }
  Point Limit() const { return limit_; }
  ScrollBar* HScrollBar() const { return h_scroll_bar_; }
  ScrollBar* VScrollBar() const { return v_scroll_bar_; }

  // Sets the scroll bars' values (or delta directly when there is no bar).
  void ScrollTo(int x, int y);
  // The surface size; the bars get the range 0..limit - view size, a page
  // step of the view size - 1 and an arrow step of 1.
  void SetLimit(int x, int y);
  // Follows the scroll bars: when their values differ from delta, moves
  // the cursor by the difference, takes the new delta and redraws.
  virtual void ScrollDraw();

  void ChangeBounds(const Rect& bounds) override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  std::string_view GetPalette() const override;

 protected:
  void ShowScrollBar(ScrollBar* bar);

 private:
  ScrollBar* h_scroll_bar_;
  ScrollBar* v_scroll_bar_;
  Point delta_;
  Point limit_;
  int draw_lock_ = 0;
  bool draw_pending_ = false;
};

}  // namespace moldar::ui
