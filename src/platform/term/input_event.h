// What a terminal back end delivers: PC key codes, raw mouse reports, resizes
// and the end of input. Double clicks are recognised above this layer.
#pragma once

#include <cstdint>

#include "cell.h"
#include "platform/text/pc_keys.h"

namespace moldar::term {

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
  text::KeyInput key;
  MouseInput mouse;
  Size size;  // for kResize: the new size
};

}  // namespace moldar::term
