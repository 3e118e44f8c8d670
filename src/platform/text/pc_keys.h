// PC keyboard codes: scan code in the high byte, character in the low byte;
// the shift state beside them; what typed characters and named keys give.
#pragma once

#include <cstdint>
#include <string>

namespace moldar::text {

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

enum PcKey : uint16_t {
  kKeyEsc = 0x011B,
  kKeyBack = 0x0E08,
  kKeyTab = 0x0F09,
  kKeyShiftTab = 0x0F00,
  kKeyEnter = 0x1C0D,
  kKeySpace = 0x3920,
  kKeyUp = 0x4800,
  kKeyDown = 0x5000,
  kKeyLeft = 0x4B00,
  kKeyRight = 0x4D00,
  kKeyHome = 0x4700,
  kKeyEnd = 0x4F00,
  kKeyPgUp = 0x4900,
  kKeyPgDn = 0x5100,
  kKeyIns = 0x5200,
  kKeyDel = 0x5300,
  kKeyCtrlLeft = 0x7300,
  kKeyCtrlRight = 0x7400,
  kKeyCtrlHome = 0x7700,
  kKeyCtrlEnd = 0x7500,
  kKeyCtrlPgUp = 0x8400,
  kKeyCtrlPgDn = 0x7600,
  kKeyF1 = 0x3B00,
  kKeyF2 = 0x3C00,
  kKeyF3 = 0x3D00,
  kKeyF4 = 0x3E00,
  kKeyF5 = 0x3F00,
  kKeyF6 = 0x4000,
  kKeyF7 = 0x4100,
  kKeyF8 = 0x4200,
  kKeyF9 = 0x4300,
  kKeyF10 = 0x4400,
  kKeyShiftF6 = 0x5900,
  kKeyCtrlF5 = 0x6200,
  kKeyAltX = 0x2D00,
  kKeyAltF = 0x2100,
  kKeyF11 = 0x8500,
  kKeyF12 = 0x8600,
  kKeyCtrlEnter = 0x1C0A,
  kKeyAltUp = 0x9800,
  kKeyAltEnter = 0x1C00,
  kKeyAltBack = 0x0E00,
  kKeyCtrlSpace = 0x0300,
  kKeyCtrlZ = 0x2C1A,
};

// The key event a typed character gives: for ASCII the US-layout scan code
// and the character (0x1E61 for 'a', 0x1E41 for 'A' with Shift held), for
// any other character with a CP437 byte scan code 0 and that byte, and for
// characters without one code 0 with only `text` set. Upper-case letters
// (CP437's accented capitals too) carry kLeftShift, as do the shifted
// symbols of the US layout. Control characters (below 32, and 127) give
// the key PcKeyForControl gives: "\r" is Enter, "\x0f" Ctrl-O.
KeyInput PcKeyForText(char32_t ch);

// Alt + letter or digit: scan code with character 0 (0x2D00 for 'x').
// Returns 0 for characters that have no Alt code.
uint16_t PcAltCode(char32_t ch);

// The letter or digit of an Alt code (0x2D00 -> 'X'), or 0.
char PcAltChar(uint16_t code);

// Keys that type no character, for building codes with modifiers.
enum class NamedKey : uint8_t {
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kTab,
  kEnter,
  kBack,
  kEsc,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

// The PC code of a named key with the given ShiftState bits held: Ctrl
// wins over Alt, Alt over Shift (Ctrl-Left 0x7300, Shift-F6 0x5900,
// Alt-F1 0x6800, Shift-Tab 0x0F00; Shift-Up stays 0x4800 with the shift bit).
// `shift` of the result is the given bits.
KeyInput PcKeyFor(NamedKey key, uint8_t shift);

// Ctrl + a character of the US layout: Ctrl-letters give their classic codes
// (Ctrl-O 0x180F, Ctrl-C 0x2E03), Ctrl-2 0x0300, Ctrl-6 0x071E, Ctrl-- 0x0C1F,
// Ctrl-[ 0x1A1B, Ctrl-backslash 0x2B1C, Ctrl-] 0x1B1D, Ctrl-Space 0x3920;
// these type no character (`text` 0). Other characters give the plain key
// of PcKeyForText with kCtrlShift added.
KeyInput PcCtrlKey(char32_t ch);

// Alt + a character: letters and digits give PcAltCode, the other keys of the
// US layout their Alt scan codes (Alt-- 0x8200, Alt-= 0x8300, Alt-[ 0x1A00,
// ...); any other character its plain key with kAltShift added. Upper-case
// letters and shifted symbols also carry kLeftShift.
KeyInput PcAltKey(char32_t ch);

// The key a control byte from a terminal stands for: 9 Tab, 13 Enter, 27 Esc,
// 8 and 127 Backspace, 0 Ctrl-Space, 1..26 the Ctrl-letters, 28..31 Ctrl-backslash,
// Ctrl-], Ctrl-^, Ctrl-_. Returns code 0 for other values.
KeyInput PcKeyForControl(uint8_t byte);

// A short readable name of a key code ("Ctrl-O", "Alt-X", "Shift-F6", "F1",
// "Enter", "'a'"), for diagnostics and test programs.
std::string PcKeyName(uint16_t code);

}  // namespace moldar::text
