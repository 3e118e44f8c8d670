#include "platform/ui/scroll_bar.h"

#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/keys.h"

namespace moldar::ui {

ScrollBar::ScrollBar(const Rect& bounds) : View(bounds) {
  event_mask |= evMouseWheel;
  if (Vertical())
    grow_mode = gfGrowLoX | gfGrowHiX | gfGrowHiY;
  else
    grow_mode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
}

std::string_view ScrollBar::GetPalette() const {
  static const Palette p = MakePalette({4, 5, 5});
  return p;
}

void ScrollBar::SetParams(int value, int min, int max, int page_step, int arrow_step) {
  if (max < min) max = min;
  value = std::max(min, std::min(value, max));
  int old = value_;
  bool redraw = value != value_ || min != min_ || max != max_;
  value_ = value;
  min_ = min;
  max_ = max;
  page_step_ = page_step;
  arrow_step_ = arrow_step;
  if (redraw) DrawView();
  if (old != value_) ScrollDraw();
}

void ScrollBar::SetValue(int value) { SetParams(value, min_, max_, page_step_, arrow_step_); }

void ScrollBar::SetRange(int min, int max) { SetParams(value_, min, max, page_step_, arrow_step_); }

void ScrollBar::SetStep(int page_step, int arrow_step) { SetParams(value_, min_, max_, page_step, arrow_step); }

void ScrollBar::ScrollDraw() { Message(Owner(), evBroadcast, cmScrollBarChanged, this); }

int ScrollBar::ScrollStep(int part) const {
  int step =
      (part == sbPageLeft || part == sbPageRight || part == sbPageUp || part == sbPageDown) ? page_step_ : arrow_step_;
  bool towards_min = part == sbLeftArrow || part == sbPageLeft || part == sbUpArrow || part == sbPageUp;
  return towards_min ? -step : step;
}

int ScrollBar::TrackLength() const { return (Vertical() ? Size().y : Size().x) - 2; }

int ScrollBar::ThumbPos() const {
  int track = TrackLength();
  if (track <= 0) return 0;
  if (max_ <= min_ || track == 1) return 1;
  long long span = static_cast<long long>(max_) - min_;
  return 1 + static_cast<int>(((static_cast<long long>(value_) - min_) * (track - 1) + span / 2) / span);
}

int ScrollBar::PartAt(Point local) const {
  if (!GetExtent().Contains(local)) return -1;
  int len = Vertical() ? Size().y : Size().x;
  int p = Vertical() ? local.y : local.x;
  bool v = Vertical();
  if (p == 0) return v ? sbUpArrow : sbLeftArrow;
  if (p == len - 1) return v ? sbDownArrow : sbRightArrow;
  int t = ThumbPos();
  if (p == t) return sbIndicator;
  if (p < t) return v ? sbPageUp : sbPageLeft;
  return v ? sbPageDown : sbPageRight;
}

void ScrollBar::Draw() {
  bool v = Vertical();
  int len = v ? Size().y : Size().x;
  if (len <= 0) return;
  DrawBuffer b(len);
  uint8_t page = MapColor(1), arrows = MapColor(2), thumb = MapColor(3);
  b.MoveChar(0, U'▒', page, len);
  if (len >= 2) {
    b.MoveChar(0, v ? U'▲' : U'◄', arrows, 1);
    b.MoveChar(len - 1, v ? U'▼' : U'►', arrows, 1);
  }
  if (len >= 3) b.MoveChar(ThumbPos(), U'■', thumb, 1);
  if (v) {
    for (int y = 0; y < len; ++y) WriteBuf(0, y, 1, 1, b.Data() + y);
  } else {
    WriteLine(0, 0, len, 1, b);
  }
}

void ScrollBar::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case evMouseDown: {
      Message(Owner(), evBroadcast, cmScrollBarClicked, this);
      int part = PartAt(MakeLocal(event.mouse.where));
      if (part == sbIndicator) {
        int track = TrackLength();
        do {
          Point m = MakeLocal(event.mouse.where);
          int p = std::max(1, std::min(Vertical() ? m.y : m.x, track));
          if (track > 1) {
            long long span = static_cast<long long>(max_) - min_;
            SetValue(min_ + static_cast<int>(((p - 1) * span + (track - 1) / 2) / (track - 1)));
          }
        } while (MouseEvent(event, evMouseMove));
      } else if (part >= 0) {
        do {
          if (PartAt(MakeLocal(event.mouse.where)) == part) SetValue(value_ + ScrollStep(part));
        } while (MouseEvent(event, evMouseAuto));
      }
      ClearEvent(event);
      break;
    }
    case evMouseWheel:
      SetValue(value_ - event.mouse.wheel * 3 * arrow_step_);
      ClearEvent(event);
      break;
    case evKeyDown: {
      if (!(State() & sfVisible)) break;
      uint16_t key = CtrlToArrow(event.key.code);
      int next = value_;
      if (Vertical()) {
        switch (key) {
          case kbUp:
            next -= arrow_step_;
            break;
          case kbDown:
            next += arrow_step_;
            break;
          case kbPgUp:
            next -= page_step_;
            break;
          case kbPgDn:
            next += page_step_;
            break;
          case kbCtrlPgUp:
            next = min_;
            break;
          case kbCtrlPgDn:
            next = max_;
            break;
          default:
            return;
        }
      } else {
        switch (key) {
          case kbLeft:
            next -= arrow_step_;
            break;
          case kbRight:
            next += arrow_step_;
            break;
          case kbCtrlLeft:
            next -= page_step_;
            break;
          case kbCtrlRight:
            next += page_step_;
            break;
          case kbHome:
            next = min_;
            break;
          case kbEnd:
            next = max_;
            break;
          default:
            return;
        }
      }
      SetValue(next);
      ClearEvent(event);
      break;
    }
    default:
      break;
  }
}

}  // namespace moldar::ui
