// Key helpers on top of the PC key codes of platform/text/pc_keys.h, and the
// mouse buttons of the terminal input.
#pragma once

#include <cstdint>

#include "platform/term/input_event.h"
#include "platform/text/pc_keys.h"

namespace moldar::ui {

// The kKey... key names, shift bits and mouse buttons, usable as ui names.
using enum text::PcKey;
using enum text::ShiftState;
using enum term::MouseButton;

// The WordStar control keys as cursor keys (Ctrl-S Left, Ctrl-D Right,
// Ctrl-E Up, Ctrl-X Down, Ctrl-A Ctrl+Left, Ctrl-F Ctrl+Right, Ctrl-G Del,
// Ctrl-V Ins, Ctrl-R PgUp, Ctrl-C PgDn); any other code comes back as it is.
uint16_t CtrlToArrow(uint16_t key_code);

// True when a Shift key is held in a shift state.
inline bool ShiftHeld(uint8_t shift) { return (shift & (kLeftShift | kRightShift)) != 0; }

}  // namespace moldar::ui
