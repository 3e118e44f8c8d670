/*
 * Turns presses, drags, wheel turns and keys into a new value, and draws the bar that shows it.
 * Input changes the value through SetValue, which like the other setters passes on to SetParams,
 * the one place that clamps, redraws and calls ScrollDraw to tell the owner. ThumbPos maps the
 * value to a cell for both Draw and PartAt, so a press is judged against the same thumb cell that
 * is drawn; dragging does the reverse mapping in HandleEvent.
 */
#include "platform/ui/scroll_bar.h"

#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/keys.h"

namespace moldar::ui {

ScrollBar::ScrollBar(const Rect& bounds) : View(bounds) {
  event_mask |= EventKind::kMouseWheel;
  if (Vertical())
    grow_mode = GrowFlag::kLoX | GrowFlag::kHiX | GrowFlag::kHiY;
  else
    grow_mode = GrowFlag::kLoY | GrowFlag::kHiX | GrowFlag::kHiY;
}

std::string_view ScrollBar::GetPalette() const {
  static const Palette p = MakePalette({4, 5, 5});
  return p;
}

void ScrollBar::SetParams(int value, int min, int max, int page_step, int arrow_step) {
  // An inverted range collapses instead of failing: min 0 with max -30 becomes 0..0, and the value
  // becomes 0.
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
  // Comes last because the broadcast can lead back into the bar; by then all fields hold their new
  // values. A change of range or steps alone is not broadcast.
  if (old != value_) ScrollDraw();
}

void ScrollBar::SetValue(int value) { SetParams(value, min_, max_, page_step_, arrow_step_); }

void ScrollBar::SetRange(int min, int max) { SetParams(value_, min, max, page_step_, arrow_step_); }

void ScrollBar::SetStep(int page_step, int arrow_step) { SetParams(value_, min_, max_, page_step, arrow_step); }

void ScrollBar::ScrollDraw() { Message(Owner(), EventKind::kBroadcast, cmScrollBarChanged, this); }

int ScrollBar::ScrollStep(ScrollPart part) const {
  int step = (part == ScrollPart::kPageLeft || part == ScrollPart::kPageRight || part == ScrollPart::kPageUp ||
              part == ScrollPart::kPageDown)
                 ? page_step_
                 : arrow_step_;
  bool towards_min = part == ScrollPart::kLeftArrow || part == ScrollPart::kPageLeft || part == ScrollPart::kUpArrow ||
                     part == ScrollPart::kPageUp;
  return towards_min ? -step : step;
}

int ScrollBar::TrackLength() const { return (Vertical() ? Size().y : Size().x) - 2; }

int ScrollBar::ThumbPos() const {
  int track = TrackLength();
  if (track <= 0) return 0;
  if (max_ <= min_ || track == 1) return 1;
  long long span = static_cast<long long>(max_) - min_;
  // Adding half the span rounds to the nearest cell; long long keeps the product of a wide range
  // from overflowing int. With a track of 10 and a range of 0..100, value 50 gives 1 + (450 + 50)
  // / 100 = 6, and value 100 gives 10, the last cell before the arrow.
  return 1 + static_cast<int>(((static_cast<long long>(value_) - min_) * (track - 1) + span / 2) / span);
}

ScrollPart ScrollBar::PartAt(Point local) const {
  if (!GetExtent().Contains(local)) return ScrollPart::kNone;
  int len = Vertical() ? Size().y : Size().x;
  int p = Vertical() ? local.y : local.x;
  bool v = Vertical();
  if (p == 0) return v ? ScrollPart::kUpArrow : ScrollPart::kLeftArrow;
  if (p == len - 1) return v ? ScrollPart::kDownArrow : ScrollPart::kRightArrow;
  int t = ThumbPos();
  if (p == t) return ScrollPart::kThumb;
  if (p < t) return v ? ScrollPart::kPageUp : ScrollPart::kPageLeft;
  return v ? ScrollPart::kPageDown : ScrollPart::kPageRight;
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
  // With two cells there is no track and ThumbPos returns 0, which would paint over the first
  // arrow.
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
    case EventKind::kMouseDown: {
      Message(Owner(), EventKind::kBroadcast, cmScrollBarClicked, this);
      ScrollPart part = PartAt(MakeLocal(event.mouse.where));
      if (part == ScrollPart::kThumb) {
        int track = TrackLength();
        do {
          Point m = MakeLocal(event.mouse.where);
          // The pointer may leave the bar during a drag, so it is held to cells 1..track.
          int p = std::max(1, std::min(Vertical() ? m.y : m.x, track));
          if (track > 1) {
            long long span = static_cast<long long>(max_) - min_;
            // The reverse of ThumbPos, also rounded: cell 6 on a track of 10 over 0..100 gives (5
            // * 100 + 4) / 9 = 56, which ThumbPos puts back on cell 6. A track of one cell would
            // divide by zero, hence the test above.
            SetValue(min_ + static_cast<int>(((p - 1) * span + (track - 1) / 2) / (track - 1)));
          }
        } while (MouseEvent(event, EventKind::kMouseMove));
      } else if (part != ScrollPart::kNone) {
        do {
          // The part is looked up again on each round, so paging stops moving the value once the
          // thumb arrives under the pointer.
          if (PartAt(MakeLocal(event.mouse.where)) == part) SetValue(value_ + ScrollStep(part));
        } while (MouseEvent(event, EventKind::kMouseAuto));
      }
      ClearEvent(event);
      break;
    }
    case EventKind::kMouseWheel:
      // A positive wheel count moves towards min: with an arrow step of 1, value 10 and wheel 1
      // give 7.
      SetValue(value_ - event.mouse.wheel * 3 * arrow_step_);
      ClearEvent(event);
      break;
    case EventKind::kKeyDown: {
      if (!(State() & StateFlag::kVisible)) break;
      uint16_t key = CtrlToArrow(event.key.code);
      int next = value_;
      if (Vertical()) {
        switch (key) {
          case kKeyUp:
            next -= arrow_step_;
            break;
          case kKeyDown:
            next += arrow_step_;
            break;
          case kKeyPgUp:
            next -= page_step_;
            break;
          case kKeyPgDn:
            next += page_step_;
            break;
          case kKeyCtrlPgUp:
            next = min_;
            break;
          case kKeyCtrlPgDn:
            next = max_;
            break;
          default:
            // Other keys return before ClearEvent, which leaves the event for someone else to
            // handle.
            return;
        }
      } else {
        switch (key) {
          case kKeyLeft:
            next -= arrow_step_;
            break;
          case kKeyRight:
            next += arrow_step_;
            break;
          case kKeyCtrlLeft:
            next -= page_step_;
            break;
          case kKeyCtrlRight:
            next += page_step_;
            break;
          case kKeyHome:
            next = min_;
            break;
          case kKeyEnd:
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
