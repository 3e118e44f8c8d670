// The events views handle: mouse, keyboard, commands and broadcasts.
//
// Mouse positions are global (screen) coordinates; a view turns them into its
// own with View::MakeLocal. Key codes are PC key codes: scan code in the high
// byte, character in the low byte (platform/term/pc_keys.h names them).
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"

namespace moldar::ui {

// Event kinds; each is one bit so that masks can combine them.
enum EventKind : uint16_t {
  evNothing = 0x0000,
  evMouseDown = 0x0001,
  evMouseUp = 0x0002,
  evMouseMove = 0x0004,
  evMouseAuto = 0x0008,  // repeated while a button is held still
  evKeyDown = 0x0010,
  evMouseWheel = 0x0020,  // mouse.wheel is +1 (up) or -1 (down)
  evCommand = 0x0100,
  evBroadcast = 0x0200,

  evMouse = 0x002F,  // every mouse kind
  evKeyboard = 0x0010,
  evMessage = 0xFF00,  // commands and broadcasts
  evAll = 0xFFFF,
};

// Events that go to the view under the mouse.
constexpr uint16_t kPositionalEvents = evMouse;
// Events that go along the focus chain (with the pre- and post-process phases).
constexpr uint16_t kFocusedEvents = evKeyboard | evCommand;

struct MouseData {
  Point where;                // global position
  uint8_t buttons = 0;        // term::MouseButton bits held (for evMouseUp: the ones still held)
  bool double_click = false;  // a second press of the same button at the same cell, in time
  uint8_t shift = 0;          // term::ShiftState bits
  int wheel = 0;              // evMouseWheel: +1 up, -1 down
};

struct KeyData {
  uint16_t code = 0;  // PC key code
  uint8_t shift = 0;  // term::ShiftState bits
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
  uint16_t what = evNothing;
  MouseData mouse;      // for evMouse kinds
  KeyData key;          // for evKeyDown
  MessageData message;  // for evCommand and evBroadcast

  static Event Command(uint16_t command, void* info = nullptr) {
    Event e;
    e.what = evCommand;
    e.message = {command, info};
    return e;
  }
  static Event Broadcast(uint16_t command, void* info = nullptr) {
    Event e;
    e.what = evBroadcast;
    e.message = {command, info};
    return e;
  }
  static Event Key(uint16_t code, uint8_t shift = 0, char32_t text = 0) {
    Event e;
    e.what = evKeyDown;
    e.key = {code, shift, text};
    return e;
  }
};

}  // namespace moldar::ui
