/*
 * Keeps the shown offset of a larger surface in step with up to two optional scroll bars. A bar
 * that exists holds the position: ScrollTo and the wheel set the bar, whose broadcast comes back
 * through HandleEvent to ScrollDraw, which copies the values into delta_ and moves the cursor.
 * While draw_lock_ is above zero a change is only noted in draw_pending_, so that an operation
 * touching both bars draws once.
 */
#include "platform/ui/scroller.h"

#include <algorithm>

#include "platform/ui/scroll_bar.h"

namespace moldar::ui {

Scroller::Scroller(const Rect& bounds, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar)
    : View(bounds), h_scroll_bar_(h_scroll_bar), v_scroll_bar_(v_scroll_bar) {
  options |= OptionFlag::kSelectable;
  event_mask |= EventKind::kBroadcast | EventKind::kMouseWheel;
}

std::string_view Scroller::GetPalette() const {
  static const Palette p = MakePalette({6, 7});
  return p;
}

void Scroller::ScrollDraw() {
  Point d{h_scroll_bar_ ? h_scroll_bar_->Value() : delta_.x, v_scroll_bar_ ? v_scroll_bar_->Value() : delta_.y};
  if (d != delta_) {
    Point c = Cursor();
    // The cursor stays on the same spot of the surface: when delta_.y goes from 0 to 3, row 10
    // becomes row 7.
    SetCursor(c.x + delta_.x - d.x, c.y + delta_.y - d.y);
    delta_ = d;
    if (draw_lock_ > 0)
      draw_pending_ = true;
    else
      DrawView();
  }
}

void Scroller::ScrollTo(int x, int y) {
  ++draw_lock_;
  if (h_scroll_bar_) {
    h_scroll_bar_->SetValue(x);
  } else {
    int maxx = std::max(0, limit_.x - Size().x);
    x = std::max(0, std::min(x, maxx));
  }
  if (v_scroll_bar_) {
    v_scroll_bar_->SetValue(y);
  } else {
    int maxy = std::max(0, limit_.y - Size().y);
    y = std::max(0, std::min(y, maxy));
  }
  // Without a bar, delta moves directly.
  Point d{h_scroll_bar_ ? h_scroll_bar_->Value() : x, v_scroll_bar_ ? v_scroll_bar_->Value() : y};
  if (d != delta_) {
    Point c = Cursor();
    SetCursor(c.x + delta_.x - d.x, c.y + delta_.y - d.y);
    delta_ = d;
    draw_pending_ = true;
  }
  --draw_lock_;
  if (draw_lock_ == 0 && draw_pending_) {
    draw_pending_ = false;
    DrawView();
  }
}

void Scroller::SetLimit(int x, int y) {
  limit_ = {x, y};
  ++draw_lock_;
  // A surface smaller than the view gives a negative max, which SetParams raises to 0.
  if (h_scroll_bar_)
    h_scroll_bar_->SetParams(h_scroll_bar_->Value(), 0, x - Size().x, std::max(1, Size().x - 1),
                             h_scroll_bar_->ArrowStep());
  if (v_scroll_bar_)
    v_scroll_bar_->SetParams(v_scroll_bar_->Value(), 0, y - Size().y, std::max(1, Size().y - 1),
                             v_scroll_bar_->ArrowStep());
  ScrollDraw();
  --draw_lock_;
  if (draw_lock_ == 0 && draw_pending_) {
    draw_pending_ = false;
    DrawView();
  }
}

void Scroller::ChangeBounds(const Rect& bounds) {
  // The new size must be in place first, as SetLimit works out ranges and page steps from it. The
  // outer lock keeps SetLimit from drawing, and the one draw at the end covers everything.
  SetBounds(bounds);
  ++draw_lock_;
  SetLimit(limit_.x, limit_.y);
  --draw_lock_;
  draw_pending_ = false;
  DrawView();
}

void Scroller::HandleEvent(Event& event) {
  View::HandleEvent(event);
  // A missing bar is a null pointer, so a broadcast without info would match it but for the last
  // test.
  if (event.what == EventKind::kBroadcast && event.message.command == cmScrollBarChanged &&
      (event.message.info == h_scroll_bar_ || event.message.info == v_scroll_bar_) && event.message.info) {
    ScrollDraw();
  } else if (event.what == EventKind::kMouseWheel && v_scroll_bar_) {
    v_scroll_bar_->SetValue(v_scroll_bar_->Value() - event.mouse.wheel * 3);
    ClearEvent(event);
  }
}

void Scroller::ShowScrollBar(ScrollBar* bar) {
  if (!bar) return;
  if (GetState(StateFlag::kActive | StateFlag::kSelected))
    bar->Show();
  else
    bar->Hide();
}

void Scroller::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  // Calls that change no flag leave the bars alone.
  if ((state & (StateFlag::kActive | StateFlag::kSelected)) && old != State()) {
    ShowScrollBar(h_scroll_bar_);
    ShowScrollBar(v_scroll_bar_);
  }
}

}  // namespace moldar::ui
