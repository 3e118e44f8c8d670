/*
 * Gives a group a frame, a title and a number, and decides how it is placed, zoomed and closed.
 * Group::HandleEvent sees each event first; what it leaves is acted on here, through calls such as
 * Zoom, Close and Select. Gaining or losing the selection switches the window commands on or off.
 * When the owner is resized, the new bounds are worked out from a remembered home rather than from
 * the current bounds, so that repeated resizes do not add up.
 */
#include "platform/ui/window.h"

#include <algorithm>

#include "platform/ui/frame.h"
#include "platform/ui/keys.h"
#include "platform/ui/scroll_bar.h"

namespace moldar::ui {

Window::Window(const Rect& bounds, std::string title, int number)
    : Group(bounds), title_(std::move(title)), number_(number), zoom_rect_(bounds) {
  SetState(StateFlag::kShadow, true);
  options |= OptionFlag::kSelectable | OptionFlag::kTopSelect;
  grow_mode = GrowFlag::kAll | GrowFlag::kRelative;
  frame_ = Make<Frame>(GetExtent());
}

void Window::SetTitle(std::string title) {
  title_ = std::move(title);
  if (frame_) frame_->DrawView();
}

void Window::SetNumber(int number) {
  number_ = number;
  if (frame_) frame_->DrawView();
}

// Compares the size alone: a window of the largest size counts as zoomed wherever it stands.
bool Window::Zoomed() const {
  Point min, max;
  SizeLimits(min, max);
  return Size() == max;
}

// Although const, a call changes the following state: the bounds it returns are remembered as the
// last ones given. The owner must already have its new size, since delta is subtracted to get the
// old one.
void Window::CalcBounds(Rect& bounds, Point delta) const {
  const Group* owner = Owner();
  if (owner == nullptr || !grow_mode.Has(GrowFlag::kAll | GrowFlag::kRelative)) {
    View::CalcBounds(bounds, delta);
    return;
  }
  const Rect now = GetBounds();
  // Bounds other than those last returned here mean that something else placed the window, so they
  // become its home.
  if (!following_ || now != followed_) home_ = now;
  const Point owner_size = owner->Size();
  const Point old_owner_size = owner_size - delta;
  Point min, max;
  SizeLimits(min, max);
  // The lower limit is applied last and wins: with room for 10 columns and a minimum of 16, the
  // result is 16.
  auto fit = [](int size, int lo, int hi, int room) { return std::max(lo, std::min({size, hi, room})); };
  if (now.a == Point{0, 0} && now.Size() == old_owner_size) {
    // Zoomed (or as large as the desktop was): it fills the desktop still.
    bounds = Rect(0, 0, fit(owner_size.x, min.x, max.x, owner_size.x), fit(owner_size.y, min.y, max.y, owner_size.y));
  } else {
    const Point size{fit(home_.Width(), min.x, max.x, owner_size.x), fit(home_.Height(), min.y, max.y, owner_size.y)};
    // A home at x 50, 30 wide, moves to x 30 when the owner shrinks from 80 to 60 columns; at 80
    // again it returns to 50, as home_ was kept.
    const Point at{std::max(0, std::min(home_.a.x, owner_size.x - size.x)),
                   std::max(0, std::min(home_.a.y, owner_size.y - size.y))};
    bounds = Rect(at, at + size);
  }
  followed_ = bounds;
  following_ = true;
}

void Window::Close() {
  if (Valid(cmClose)) Destroy(this);
}

void Window::Zoom() {
  Point min, max;
  SizeLimits(min, max);
  // The bounds are saved only when zooming up, so that unzooming still finds the earlier ones.
  if (Size() != max) {
    zoom_rect_ = GetBounds();
    Locate(Rect(0, 0, max.x, max.y));
  } else {
    Locate(zoom_rect_);
  }
}

ScrollBar* Window::StandardScrollBar(ScrollBarOptions sb_options) {
  Rect r = GetExtent();
  // In a 40 by 10 window the vertical bar is (39, 1, 40, 9) and the horizontal one (2, 9, 38, 10),
  // both clear of the corners.
  if (sb_options & ScrollBarOption::kVertical)
    r = Rect(r.b.x - 1, r.a.y + 1, r.b.x, r.b.y - 1);
  else
    r = Rect(r.a.x + 2, r.b.y - 1, r.b.x - 2, r.b.y);
  auto bar = std::make_unique<ScrollBar>(r);
  if (sb_options & ScrollBarOption::kHandleKeyboard) bar->options |= OptionFlag::kPostProcess;
  return Insert(std::move(bar));
}

void Window::HandleEvent(Event& event) {
  Group::HandleEvent(event);
  if (event.what == EventKind::kCommand) {
    void* info = event.message.info;
    bool for_me = info == nullptr || info == this;
    switch (event.message.command) {
      case cmResize:
        if ((flags & (WindowFlag::kMove | WindowFlag::kGrow)) && Owner() && for_me) {
          Point min, max;
          SizeLimits(min, max);
          DragFlags mode = drag_mode;
          if (flags & WindowFlag::kMove) mode |= DragFlag::kMove;
          if (flags & WindowFlag::kGrow) mode |= DragFlag::kGrow;
          DragView(event, mode, Owner()->GetExtent(), min, max);
          ClearEvent(event);
        }
        break;
      case cmClose:
        if ((flags & WindowFlag::kClose) && for_me) {
          // Cleared before Close, which may destroy this window.
          ClearEvent(event);
          if (!(State() & StateFlag::kModal))
            Close();
          else
            PutEvent(Event::Command(cmCancel));
        }
        break;
      case cmZoom:
        if ((flags & WindowFlag::kZoom) && for_me) {
          ClearEvent(event);
          Zoom();
        }
        break;
      default:
        break;
    }
  } else if (event.what == EventKind::kKeyDown) {
    if (event.key.code == kKeyTab) {
      FocusNext(false);
      ClearEvent(event);
    } else if (event.key.code == kKeyShiftTab) {
      FocusNext(true);
      ClearEvent(event);
    }
  } else if (event.what == EventKind::kBroadcast && event.message.command == cmSelectWindowNum) {
    if (number_ != kNoWindowNumber && event.message.InfoInt() == number_ && (options & OptionFlag::kSelectable)) {
      Select();
      ClearEvent(event);
    }
  }
}

void Window::EnableWindowCommands(bool enable) {
  CommandSet s;
  s += cmNext;
  s += cmPrev;
  if (flags & (WindowFlag::kGrow | WindowFlag::kMove)) s += cmResize;
  if (flags & WindowFlag::kClose) s += cmClose;
  if (flags & WindowFlag::kZoom) s += cmZoom;
  if (enable)
    EnableCommands(s);
  else
    DisableCommands(s);
}

void Window::SetState(StateFlags state, bool enable) {
  auto old = State();
  Group::SetState(state, enable);
  // The comparison with the old state skips calls that change nothing. The nested call passes only
  // kActive, so it does not come back in here.
  if ((state & StateFlag::kSelected) && old != State()) {
    SetState(StateFlag::kActive, enable);
    EnableWindowCommands(enable);
  }
}

void Window::SizeLimits(Point& min, Point& max) const {
  View::SizeLimits(min, max);
  min = kMinWindowSize;
}

std::string_view Window::GetPalette() const { return WindowPaletteOf(palette); }

}  // namespace moldar::ui
