/*
 * Reads one terminal input at a time and turns it into a view event, keeping the last mouse
 * position and held buttons between calls. That state drives the repeats: while a button is down,
 * a read waits no longer than the next repeat is due, and makes one up if no input came. Presses
 * also pass through the double-click detector, which remembers one earlier press.
 */
#include "platform/ui/event_source.h"

#include <algorithm>
#include <chrono>

namespace moldar::ui {

Clock SteadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

bool DoubleClickDetector::Press(Point where, uint8_t button, int64_t now_ms) {
  // The limit is inclusive: with an interval of 400, presses at 1000 and 1400 pair up, but one at
  // 1401 does not and becomes the new first press.
  bool is_double = have_last_ && where == last_where_ && button == last_button_ && now_ms >= last_time_ &&
                   now_ms - last_time_ <= interval_ms_;
  if (is_double) {
    have_last_ = false;  // a third press starts a new pair
  } else {
    have_last_ = true;
    last_where_ = where;
    last_button_ = button;
    last_time_ = now_ms;
  }
  return is_double;
}

EventSource::EventSource(term::Terminal& terminal, Clock clock) : terminal_(terminal), clock_(std::move(clock)) {}

EventSource::Result EventSource::Read(Event& event, int timeout_ms, term::Size* new_size) {
  event = Event{};
  int wait = timeout_ms;
  int64_t now = clock_();
  if (mouse_buttons_ != 0) {
    // With next_auto_ at 1400 and now at 1250 the wait is at most 150, even if the caller asked to
    // wait forever. An overdue repeat gives 0, not a negative endless wait.
    int until_auto = static_cast<int>(std::max<int64_t>(0, next_auto_ - now));
    wait = wait < 0 ? until_auto : std::min(wait, until_auto);
  }
  term::InputEvent in;
  if (terminal_.ReadEvent(in, wait)) {
    switch (in.kind) {
      case term::InputKind::kResize:
        if (new_size) *new_size = in.size;
        return Result::kResize;
      case term::InputKind::kClosed:
        // Forgetting the held buttons stops further repeats, as no release can arrive any more.
        mouse_buttons_ = 0;
        return Result::kClosed;
      case term::InputKind::kNone:
        return Result::kNone;
      default:
        return Translate(in, event) ? Result::kEvent : Result::kNone;
    }
  }
  // Reached when the read brought nothing, so real input goes first. The next repeat is timed from
  // now, so a late call yields one repeat and not a burst.
  if (mouse_buttons_ != 0 && clock_() >= next_auto_) {
    event.what = EventKind::kMouseAuto;
    event.mouse.where = mouse_pos_;
    event.mouse.buttons = mouse_buttons_;
    next_auto_ = clock_() + auto_interval_ms_;
    return Result::kEvent;
  }
  return Result::kNone;
}

bool EventSource::Translate(const term::InputEvent& in, Event& out) {
  if (in.kind == term::InputKind::kKey) {
    out.what = EventKind::kKeyDown;
    out.key.code = in.key.code;
    out.key.shift = in.key.shift;
    out.key.text = in.key.text;
    return in.key.code != 0 || in.key.text != 0;
  }
  const term::MouseInput& m = in.mouse;
  Point where = m.where;
  out.mouse.where = where;
  out.mouse.shift = m.shift;
  int64_t now = clock_();
  switch (m.action) {
    case term::MouseAction::kDown: {
      // The bits not held before tell which button went down, so a press made while another is
      // held is compared by the new one. With no new bit the whole mask is used.
      uint8_t pressed = static_cast<uint8_t>(m.buttons & ~mouse_buttons_);
      if (pressed == 0) pressed = m.buttons;
      out.what = EventKind::kMouseDown;
      out.mouse.buttons = m.buttons;
      out.mouse.double_click = double_click_.Press(where, pressed, now);
      next_auto_ = now + auto_delay_ms_;
      break;
    }
    case term::MouseAction::kUp:
      out.what = EventKind::kMouseUp;
      out.mouse.buttons = m.buttons;
      break;
    case term::MouseAction::kMove:
      // A report that changes nothing is dropped before it can push next_auto_ back; otherwise a
      // stream of them would hold off the repeats.
      if (where == mouse_pos_ && m.buttons == mouse_buttons_) return false;
      out.what = EventKind::kMouseMove;
      out.mouse.buttons = m.buttons;
      if (m.buttons) next_auto_ = now + auto_delay_ms_;
      break;
    case term::MouseAction::kWheelUp:
    case term::MouseAction::kWheelDown:
      out.what = EventKind::kMouseWheel;
      out.mouse.buttons = mouse_buttons_;
      out.mouse.wheel = m.action == term::MouseAction::kWheelUp ? 1 : -1;
      mouse_pos_ = where;
      return true;
  }
  mouse_pos_ = where;
  mouse_buttons_ = out.mouse.buttons;
  return true;
}

}  // namespace moldar::ui
