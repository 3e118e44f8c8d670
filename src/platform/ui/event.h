// The events views handle: mouse, keyboard, commands and broadcasts.
//
// Mouse positions are global (screen) coordinates; a view turns them into its
// own with View::MakeLocal. Key codes are PC key codes: scan code in the high
// byte, character in the low byte (platform/text/pc_keys.h names them).
#pragma once

#include <cstdint>

#include "platform/ui/flag_set.h"
#include "platform/ui/geometry.h"

namespace moldar::ui {

// Event kinds; each is one bit so that masks (EventMask) can combine them.
enum class EventKind : uint16_t {
  kNothing = 0x0000,
  kMouseDown = 0x0001,
  kMouseUp = 0x0002,
  kMouseMove = 0x0004,
  kMouseAuto = 0x0008,  // repeated while a button is held still
  kKeyDown = 0x0010,
  kMouseWheel = 0x0020,  // mouse.wheel is +1 (up) or -1 (down)
  kCommand = 0x0100,
  kBroadcast = 0x0200,
};
constexpr bool EnableFlagSet(EventKind) { return true; }
using EventMask = FlagSet<EventKind>;

// Every mouse kind.
constexpr EventMask kMouseEvents = EventKind::kMouseDown | EventKind::kMouseUp | EventKind::kMouseMove |
                                   EventKind::kMouseAuto | EventKind::kMouseWheel;
constexpr EventMask kAllEvents = EventMask::FromBits(0xFFFF);
// Events that go to the view under the mouse.
constexpr EventMask kPositionalEvents = kMouseEvents;
// Events that go along the focus chain (with the pre- and post-process phases).
constexpr EventMask kFocusedEvents = EventKind::kKeyDown | EventKind::kCommand;

struct MouseData {
  Point where;                // global position
  uint8_t buttons = 0;        // term::MouseButton bits held (for EventKind::kMouseUp: the ones still held)
  bool double_click = false;  // a second press of the same button at the same cell, in time
  uint8_t shift = 0;          // text::ShiftState bits
  int wheel = 0;              // EventKind::kMouseWheel: +1 up, -1 down
};

struct KeyData {
  uint16_t code = 0;  // PC key code
  uint8_t shift = 0;  // text::ShiftState bits
  char32_t text = 0;  // the Unicode character typed, 0 for none

  uint8_t CharCode() const { return static_cast<uint8_t>(code & 0xFF); }
  uint8_t ScanCode() const { return static_cast<uint8_t>(code >> 8); }
};

struct MessageData {
  uint16_t command = 0;
  void* info = nullptr;  // usually the sender; ClearEvent sets it to the view that handled the event

  intptr_t InfoInt() const { return reinterpret_cast<intptr_t>(info); }
};

struct Event {
  EventKind what = EventKind::kNothing;
  MouseData mouse;      // for kMouseEvents kinds
  KeyData key;          // for EventKind::kKeyDown
  MessageData message;  // for EventKind::kCommand and EventKind::kBroadcast

  static Event Command(uint16_t command, void* info = nullptr) {
    Event e;
    e.what = EventKind::kCommand;
    e.message = {command, info};
    return e;
  }
  static Event Broadcast(uint16_t command, void* info = nullptr) {
    Event e;
    e.what = EventKind::kBroadcast;
    e.message = {command, info};
    return e;
  }
  static Event Key(uint16_t code, uint8_t shift = 0, char32_t text = 0) {
    Event e;
    e.what = EventKind::kKeyDown;
    e.key = {code, shift, text};
    return e;
  }
};

}  // namespace moldar::ui
