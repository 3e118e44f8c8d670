// What a terminal back end delivers: PC key codes, raw mouse reports, resizes
// and the end of input. Double clicks are recognised above this layer.
#pragma once

#include <cstdint>

#include "cell.h"

namespace moldar::term {

// Shift state bits, as the PC keyboard flags byte laid them out.
enum ShiftState : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrlShift = 0x04,
  kAltShift = 0x08,
};

struct KeyInput {
  // Scan code in the high byte, character in the low byte (0x2D00 Alt-X,
  // 0x180F Ctrl-O, 0x1C0D Enter, 0x011B Esc, 0x4800 Up, ...).
  uint16_t code = 0;
  uint8_t shift = 0;
  // The Unicode character the key typed, 0 when it typed none. For a
  // character with a CP437 byte, the low byte of `code` is that byte.
  char32_t text = 0;
};

enum class MouseAction : uint8_t { kDown, kUp, kMove, kWheelUp, kWheelDown };

enum MouseButton : uint8_t { kLeftButton = 0x01, kRightButton = 0x02, kMiddleButton = 0x04 };

struct MouseInput {
  MouseAction action = MouseAction::kDown;
  Point where;
  uint8_t buttons = 0;  // buttons held after this report
  uint8_t shift = 0;
};

enum class InputKind : uint8_t { kNone, kKey, kMouse, kResize, kClosed };

struct InputEvent {
  InputKind kind = InputKind::kNone;
  KeyInput key;
  MouseInput mouse;
  Size size;  // for kResize: the new size
};

}  // namespace moldar::term
