/*
 * Turns characters, control bytes and named keys into key codes with shift bits, and turns codes
 * back into names. Two constant tables carry the data: kUsLayout for printable ASCII, kNamed for
 * the keys of NamedKey. PcKeyForText hands control characters to PcKeyForControl; PcCtrlKey and
 * PcAltKey use PcKeyForText for characters they have no code for, and add their own shift bit.
 * PcKeyName searches kNamed before it tries letters, digits and typed characters. The functions
 * keep no state between calls.
 */
#include "platform/text/pc_keys.h"

#include <cstdio>

#include "platform/text/cp437.h"

namespace moldar::text {
namespace {

// The two characters of one key share a scan code and differ in `shifted`: '1' and '!' are both
// 0x02.
struct UsKey {
  uint8_t scan;
  bool shifted;
};

// US-layout scan codes of the printable ASCII characters 0x20..0x7E.
constexpr UsKey kUsLayout[95] = {
    {0x39, false},                                               // ' '
    {0x02, true},  {0x28, true},  {0x04, true},  {0x05, true},   // ! " # $
    {0x06, true},  {0x08, true},  {0x28, false}, {0x0A, true},   // % & ' (
    {0x0B, true},  {0x09, true},  {0x0D, true},  {0x33, false},  // ) * + ,
    {0x0C, false}, {0x34, false}, {0x35, false},                 // - . /
    {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false},  // 0 1 2 3
    {0x05, false}, {0x06, false}, {0x07, false}, {0x08, false},  // 4 5 6 7
    {0x09, false}, {0x0A, false},                                // 8 9
    {0x27, true},  {0x27, false}, {0x33, true},  {0x0D, false},  // : ; < =
    {0x34, true},  {0x35, true},  {0x03, true},                  // > ? @
    {0x1E, true},  {0x30, true},  {0x2E, true},  {0x20, true},   // A B C D
    {0x12, true},  {0x21, true},  {0x22, true},  {0x23, true},   // E F G H
    {0x17, true},  {0x24, true},  {0x25, true},  {0x26, true},   // I J K L
    {0x32, true},  {0x31, true},  {0x18, true},  {0x19, true},   // M N O P
    {0x10, true},  {0x13, true},  {0x1F, true},  {0x14, true},   // Q R S T
    {0x16, true},  {0x2F, true},  {0x11, true},  {0x2D, true},   // U V W X
    {0x15, true},  {0x2C, true},                                 // Y Z
    {0x1A, false}, {0x2B, false}, {0x1B, false}, {0x07, true},   // [ \ ] ^
    {0x0C, true},  {0x29, false},                                // _ `
    {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false},  // a b c d
    {0x12, false}, {0x21, false}, {0x22, false}, {0x23, false},  // e f g h
    {0x17, false}, {0x24, false}, {0x25, false}, {0x26, false},  // i j k l
    {0x32, false}, {0x31, false}, {0x18, false}, {0x19, false},  // m n o p
    {0x10, false}, {0x13, false}, {0x1F, false}, {0x14, false},  // q r s t
    {0x16, false}, {0x2F, false}, {0x11, false}, {0x2D, false},  // u v w x
    {0x15, false}, {0x2C, false},                                // y z
    {0x1A, true},  {0x2B, true},  {0x1B, true},  {0x29, true},   // { | } ~
};

bool IsPrintableAscii(char32_t ch) { return ch >= 0x20 && ch < 0x7F; }

// Takes a lower-case letter only; the table is indexed without a check, from 0x20 up, so 'x'
// (0x78) reads entry 0x58.
uint8_t LetterScan(char32_t lower) { return kUsLayout[lower - 0x20].scan; }

// CP437 upper-case letters outside ASCII.
bool IsCp437Upper(int byte) {
  switch (byte) {
    case 0x80:
    case 0x8E:
    case 0x8F:
    case 0x90:
    case 0x92:
    case 0x99:
    case 0x9A:
    case 0xA5:
      return true;
    default:
      return false;
  }
}

struct NamedCodes {
  uint16_t plain, shift, ctrl, alt;
  const char* name;
};

// The rows stand in the order of NamedKey, since PcKeyFor uses the enum value as the index; a key
// added to one must be added at the same place in the other.
constexpr NamedCodes kNamed[] = {
    {0x4800, 0x4800, 0x8D00, 0x9800, "Up"},   {0x5000, 0x5000, 0x9100, 0xA000, "Down"},
    {0x4B00, 0x4B00, 0x7300, 0x9B00, "Left"}, {0x4D00, 0x4D00, 0x7400, 0x9D00, "Right"},
    {0x4700, 0x4700, 0x7700, 0x9700, "Home"}, {0x4F00, 0x4F00, 0x7500, 0x9F00, "End"},
    {0x4900, 0x4900, 0x8400, 0x9900, "PgUp"}, {0x5100, 0x5100, 0x7600, 0xA100, "PgDn"},
    {0x5200, 0x5200, 0x9200, 0xA200, "Ins"},  {0x5300, 0x5300, 0x9300, 0xA300, "Del"},
    {0x0F09, 0x0F00, 0x9400, 0xA500, "Tab"},  {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00, "Enter"},
    {0x0E08, 0x0E08, 0x0E7F, 0x0E00, "Back"}, {0x011B, 0x011B, 0x011B, 0x0100, "Esc"},
    {0x3B00, 0x5400, 0x5E00, 0x6800, "F1"},   {0x3C00, 0x5500, 0x5F00, 0x6900, "F2"},
    {0x3D00, 0x5600, 0x6000, 0x6A00, "F3"},   {0x3E00, 0x5700, 0x6100, 0x6B00, "F4"},
    {0x3F00, 0x5800, 0x6200, 0x6C00, "F5"},   {0x4000, 0x5900, 0x6300, 0x6D00, "F6"},
    {0x4100, 0x5A00, 0x6400, 0x6E00, "F7"},   {0x4200, 0x5B00, 0x6500, 0x6F00, "F8"},
    {0x4300, 0x5C00, 0x6600, 0x7000, "F9"},   {0x4400, 0x5D00, 0x6700, 0x7100, "F10"},
    {0x8500, 0x8700, 0x8900, 0x8B00, "F11"},  {0x8600, 0x8800, 0x8A00, 0x8C00, "F12"},
};

}  // namespace

// The switch settles Backspace, Tab, Enter and Esc before the letter range is tried, so bytes 8, 9
// and 13 do not come out as Ctrl-H, Ctrl-I and Ctrl-M.
KeyInput PcKeyForControl(uint8_t byte) {
  switch (byte) {
    case 0:
      return {kKeyCtrlSpace, kCtrlShift, 0};
    case 8:
    case 0x7F:
      return {kKeyBack, 0, 0};
    case 9:
      return {kKeyTab, 0, 0};
    case 13:
      return {kKeyEnter, 0, 0};
    case 27:
      return {kKeyEsc, 0, 0};
    case 28:
      return {0x2B1C, kCtrlShift, 0};
    case 29:
      return {0x1B1D, kCtrlShift, 0};
    case 30:
      return {0x071E, kCtrlShift, 0};
    case 31:
      return {0x0C1F, kCtrlShift, 0};
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) {
    // Byte 15 maps to 'o', whose scan code 0x18 makes the code 0x180F.
    uint16_t scan = LetterScan(U'a' + byte - 1);
    return {static_cast<uint16_t>(scan << 8 | byte), kCtrlShift, 0};
  }
  return {0, 0, 0};
}

KeyInput PcKeyForText(char32_t ch) {
  // Must come before the table lookup, which starts at 0x20; the cast loses nothing because ch is
  // below 0x80 here.
  if (ch < 0x20 || ch == 0x7F) return PcKeyForControl(static_cast<uint8_t>(ch));
  if (IsPrintableAscii(ch)) {
    const UsKey& key = kUsLayout[ch - 0x20];
    return {static_cast<uint16_t>(key.scan << 8 | ch), static_cast<uint8_t>(key.shifted ? kLeftShift : 0), ch};
  }
  int byte = UnicodeToCp437(ch);
  // A result of 0 or less counts as no CP437 byte, and the character then travels in `text` alone.
  if (byte > 0) {
    return {static_cast<uint16_t>(byte), static_cast<uint8_t>(IsCp437Upper(byte) ? kLeftShift : 0), ch};
  }
  return {0, 0, ch};
}

uint16_t PcAltCode(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z') ch += U'a' - U'A';
  if (ch >= U'a' && ch <= U'z') return static_cast<uint16_t>(LetterScan(ch) << 8);
  // The digits run on in keyboard order: '1' gives 0x7800, '9' gives 0x8000, and '0' follows at
  // 0x8100.
  if (ch >= U'1' && ch <= U'9') return static_cast<uint16_t>((0x78 + (ch - U'1')) << 8);
  if (ch == U'0') return 0x8100;
  return 0;
}

char PcAltChar(uint16_t code) {
  // Alt codes carry character 0, so a typed 'x' (0x2D78) is turned away although its scan code is
  // that of Alt-X.
  if (code & 0xFF) return 0;
  const auto scan = static_cast<uint8_t>(code >> 8);
  if (scan >= 0x78 && scan <= 0x80) return static_cast<char>('1' + (scan - 0x78));
  if (scan == 0x81) return '0';
  for (char32_t c = U'a'; c <= U'z'; ++c)
    if (LetterScan(c) == scan) return static_cast<char>(c - U'a' + 'A');
  return 0;
}

KeyInput PcKeyFor(NamedKey key, uint8_t shift) {
  const NamedCodes& codes = kNamed[static_cast<int>(key)];
  uint16_t code = codes.plain;
  // The first modifier held, in this order, picks the code, but all given bits are passed on: Left
  // with Ctrl and Shift gives 0x7300 with both bits set.
  if (shift & kCtrlShift)
    code = codes.ctrl;
  else if (shift & kAltShift)
    code = codes.alt;
  else if (shift & (kLeftShift | kRightShift))
    code = codes.shift;
  return {code, shift, 0};
}

KeyInput PcCtrlKey(char32_t ch) {
  if (ch >= U'A' && ch <= U'Z') ch += U'a' - U'A';
  if (ch >= U'a' && ch <= U'z') {
    // Computed here rather than from the control byte: Ctrl-I is not Tab, Ctrl-M not Enter.
    return {static_cast<uint16_t>(LetterScan(ch) << 8 | (ch - U'a' + 1)), kCtrlShift, 0};
  }
  switch (ch) {
    // '@' and '2' sit on one key, as do '^' and '6', and '_' and '-', so each pair gives a single
    // code.
    case U'@':
    case U'2':
      return {kKeyCtrlSpace, kCtrlShift, 0};
    case U'^':
    case U'6':
      return PcKeyForControl(30);
    case U'_':
    case U'-':
      return PcKeyForControl(31);
    case U'[':
      // Built here because PcKeyForControl would turn control byte 27 into Esc.
      return {0x1A1B, kCtrlShift, 0};
    case U'\\':
      return PcKeyForControl(28);
    case U']':
      return PcKeyForControl(29);
    case U' ':
      return {kKeySpace, kCtrlShift, 0};
    default:
      break;
  }
  // What is left keeps its typed code and its text: Ctrl-1 gives 0x0231 with `text` '1'.
  KeyInput plain = PcKeyForText(ch);
  plain.shift |= kCtrlShift;
  return plain;
}

KeyInput PcAltKey(char32_t ch) {
  // These characters have no entry in kUsLayout, so this test must precede the lookup below.
  if (!IsPrintableAscii(ch)) {
    KeyInput plain = PcKeyForText(ch);
    plain.shift |= kAltShift;
    return plain;
  }
  const UsKey& key = kUsLayout[ch - 0x20];
  uint8_t shift = static_cast<uint8_t>(kAltShift | (key.shifted ? kLeftShift : 0));
  // Space keeps its character in the low byte, unlike the other codes built from here on.
  if (ch == U' ') return {kKeySpace, shift, 0};
  uint16_t code = PcAltCode(ch);
  // Shifted symbols of the digit row arrive here too: '!' has scan code 0x02, and 0x02 + 0x76
  // gives 0x7800, the code of Alt-1. '[' lies outside the row and gives 0x1A00.
  if (code == 0) {
    // The digit row (1 .. =) has Alt codes of its own; other keys keep their scan code.
    code = (key.scan >= 0x02 && key.scan <= 0x0D) ? static_cast<uint16_t>((key.scan + 0x76) << 8)
                                                  : static_cast<uint16_t>(key.scan << 8);
  }
  return {code, shift, 0};
}

std::string PcKeyName(uint16_t code) {
  for (const NamedCodes& codes : kNamed) {
    // The plain code is compared first because some rows repeat a code: 0x4800 is Up with or
    // without Shift, and is named "Up".
    if (code == codes.plain) return codes.name;
    if (code == codes.shift) return std::string("Shift-") + codes.name;
    if (code == codes.ctrl) return std::string("Ctrl-") + codes.name;
    if (code == codes.alt) return std::string("Alt-") + codes.name;
  }
  if (code == kKeySpace) return "Space";
  const auto low = static_cast<uint8_t>(code & 0xFF);
  const auto scan = static_cast<uint8_t>(code >> 8);
  // The scan code must match as well as the low byte: 0x1709 is named "Ctrl-I" here, while Tab
  // (0x0F09) was already found in kNamed.
  if (low >= 1 && low <= 26 && scan == LetterScan(U'a' + low - 1)) return std::string("Ctrl-") + char('A' + low - 1);
  if (char alt = PcAltChar(code)) return std::string("Alt-") + alt;
  // A CP437 character without a scan code does not qualify and is shown in hexadecimal, such as
  // 0x0082.
  if (low >= 0x20 && low < 0x7F && scan != 0) return std::string("'") + char(low) + "'";
  // "0x" with four digits and the terminating zero takes seven bytes.
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", code);
  return buf;
}

}  // namespace moldar::text
