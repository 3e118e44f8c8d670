#include "platform/ui/window.h"

#include "platform/ui/frame.h"
#include "platform/ui/keys.h"
#include "platform/ui/scroll_bar.h"

namespace moldar::ui {

Window::Window(const Rect& bounds, std::string title, int number)
    : Group(bounds), title_(std::move(title)), number_(number), zoom_rect_(bounds) {
  SetState(sfShadow, true);
  options |= ofSelectable | ofTopSelect;
  grow_mode = gfGrowAll | gfGrowRel;
  frame_ = new Frame(GetExtent());
  Insert(frame_);
}

void Window::SetTitle(std::string title) {
  title_ = std::move(title);
  if (frame_) frame_->DrawView();
}

void Window::SetNumber(int number) {
  number_ = number;
  if (frame_) frame_->DrawView();
}

bool Window::Zoomed() const {
  Point min, max;
  SizeLimits(min, max);
  return Size() == max;
}

void Window::Close() {
  if (Valid(cmClose)) Destroy(this);
}

void Window::Zoom() {
  Point min, max;
  SizeLimits(min, max);
  if (Size() != max) {
    zoom_rect_ = GetBounds();
    Locate(Rect(0, 0, max.x, max.y));
  } else {
    Locate(zoom_rect_);
  }
}

ScrollBar* Window::StandardScrollBar(uint16_t sb_options) {
  Rect r = GetExtent();
  if (sb_options & sbVertical)
    r = Rect(r.b.x - 1, r.a.y + 1, r.b.x, r.b.y - 1);
  else
    r = Rect(r.a.x + 2, r.b.y - 1, r.b.x - 2, r.b.y);
  auto* bar = new ScrollBar(r);
  if (sb_options & sbHandleKeyboard) bar->options |= ofPostProcess;
  Insert(bar);
  return bar;
}

void Window::HandleEvent(Event& event) {
  Group::HandleEvent(event);
  if (event.what == evCommand) {
    void* info = event.message.info;
    bool for_me = info == nullptr || info == this;
    switch (event.message.command) {
      case cmResize:
        if ((flags & (wfMove | wfGrow)) && Owner() && for_me) {
          Point min, max;
          SizeLimits(min, max);
          uint8_t mode = static_cast<uint8_t>(drag_mode | (flags & (wfMove | wfGrow)));
          DragView(event, mode, Owner()->GetExtent(), min, max);
          ClearEvent(event);
        }
        break;
      case cmClose:
        if ((flags & wfClose) && for_me) {
          ClearEvent(event);
          if (!(State() & sfModal))
            Close();
          else
            PutEvent(Event::Command(cmCancel));
        }
        break;
      case cmZoom:
        if ((flags & wfZoom) && for_me) {
          ClearEvent(event);
          Zoom();
        }
        break;
      default:
        break;
    }
  } else if (event.what == evKeyDown) {
    if (event.key.code == kbTab) {
      FocusNext(false);
      ClearEvent(event);
    } else if (event.key.code == kbShiftTab) {
      FocusNext(true);
      ClearEvent(event);
    }
  } else if (event.what == evBroadcast && event.message.command == cmSelectWindowNum) {
    if (number_ != wnNoNumber && event.message.InfoInt() == number_ && (options & ofSelectable)) {
      Select();
      ClearEvent(event);
    }
  }
}

void Window::EnableWindowCommands(bool enable) {
  CommandSet s;
  s += cmNext;
  s += cmPrev;
  if (flags & (wfGrow | wfMove)) s += cmResize;
  if (flags & wfClose) s += cmClose;
  if (flags & wfZoom) s += cmZoom;
  if (enable)
    EnableCommands(s);
  else
    DisableCommands(s);
}

void Window::SetState(uint16_t state, bool enable) {
  uint16_t old = State();
  Group::SetState(state, enable);
  if ((state & sfSelected) && old != State()) {
    SetState(sfActive, enable);
    EnableWindowCommands(enable);
  }
}

void Window::SizeLimits(Point& min, Point& max) const {
  View::SizeLimits(min, max);
  min = kMinWindowSize;
}

std::string_view Window::GetPalette() const { return WindowPaletteOf(palette); }

}  // namespace moldar::ui
