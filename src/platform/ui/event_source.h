// Turns what the terminal reports into events: key presses, mouse presses,
// releases, moves and wheel steps, with double clicks recognised here (same
// button, same cell, within the double-click interval) and EventKind::kMouseAuto
// repeated while a button is held still. Resizes and the end of input are
// reported separately so that the program can act on them.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/term/terminal.h"
#include "platform/ui/event.h"

namespace moldar::ui {

// Milliseconds of a monotonic clock. Tests inject their own.
using Clock = std::function<int64_t()>;
Clock SteadyClock();

class DoubleClickDetector {
 public:
  static constexpr int kDefaultIntervalMs = 400;
  explicit DoubleClickDetector(int interval_ms = kDefaultIntervalMs) : interval_ms_(interval_ms) {}

  // Called for every button press; true when this press completes a double
  // click. A double click is never the first half of the next one.
  bool Press(Point where, uint8_t button, int64_t now_ms);
  void SetInterval(int ms) { interval_ms_ = ms; }
  int Interval() const { return interval_ms_; }

 private:
  int interval_ms_;
  bool have_last_ = false;
  Point last_where_;
  uint8_t last_button_ = 0;
  int64_t last_time_ = 0;
};

class EventSource {
 public:
  enum class Result { kNone, kEvent, kResize, kClosed };

  explicit EventSource(term::Terminal& terminal, Clock clock = SteadyClock());

  // Waits up to timeout_ms (negative: until something comes) for the next
  // event. kResize fills *new_size when given.
  Result Read(Event& event, int timeout_ms, term::Size* new_size = nullptr);

  void SetDoubleClickInterval(int ms) { double_click_.SetInterval(ms); }
  // First repeat after delay_ms, then every interval_ms while a button is held.
  void SetAutoRepeat(int delay_ms, int interval_ms) {
    auto_delay_ms_ = delay_ms;
    auto_interval_ms_ = interval_ms;
  }
  Point MousePos() const { return mouse_pos_; }
  uint8_t MouseButtons() const { return mouse_buttons_; }
  int64_t Now() const { return clock_(); }

 private:
  bool Translate(const term::InputEvent& in, Event& out);

  term::Terminal& terminal_;
  Clock clock_;
  DoubleClickDetector double_click_;
  Point mouse_pos_;
  uint8_t mouse_buttons_ = 0;
  int auto_delay_ms_ = 400;
  int auto_interval_ms_ = 60;
  int64_t next_auto_ = 0;
};

}  // namespace moldar::ui
