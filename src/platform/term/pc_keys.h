// PC keyboard codes: scan code in the high byte, character in the low byte.
#pragma once

#include <cstdint>

#include "input_event.h"

namespace moldar::term {

enum PcKey : uint16_t {
  kbEsc = 0x011B, kbBack = 0x0E08, kbTab = 0x0F09, kbShiftTab = 0x0F00,
  kbEnter = 0x1C0D, kbSpace = 0x3920,
  kbUp = 0x4800, kbDown = 0x5000, kbLeft = 0x4B00, kbRight = 0x4D00,
  kbHome = 0x4700, kbEnd = 0x4F00, kbPgUp = 0x4900, kbPgDn = 0x5100,
  kbIns = 0x5200, kbDel = 0x5300,
  kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400, kbCtrlHome = 0x7700, kbCtrlEnd = 0x7500,
  kbCtrlPgUp = 0x8400, kbCtrlPgDn = 0x7600,
  kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00,
  kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400,
  kbShiftF6 = 0x5900, kbCtrlF5 = 0x6200,
  kbAltX = 0x2D00, kbAltF = 0x2100,
};

// The key event a typed character gives: for ASCII the US-layout scan code
// and the character (0x1E61 for 'a', 0x1E41 for 'A' with Shift held), for
// any other character with a CP437 byte scan code 0 and that byte, and for
// characters without one code 0 with only `text` set.
KeyInput PcKeyForText(char32_t ch);

// Alt + letter or digit: scan code with character 0 (0x2D00 for 'x').
// Returns 0 for characters that have no Alt code.
uint16_t PcAltCode(char32_t ch);

// The letter or digit of an Alt code (0x2D00 -> 'X'), or 0.
char PcAltChar(uint16_t code);

}  // namespace moldar::term
