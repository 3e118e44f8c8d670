/*
 * Checks how characters, control bytes and named keys become PC key codes, and how codes turn back
 * into Alt characters and names. A code usually holds the scan code in its high byte and the
 * character in its low byte, so 'a' is 0x1E61 and Alt-A is 0x1E00. Modifiers travel separately in
 * the shift field, and the typed character in text, which is 0 for control bytes and named keys.
 */
#include "platform/text/pc_keys.h"

#include <gtest/gtest.h>

namespace moldar::text {
namespace {

TEST(PcKeys, TypedCharacters) {
  struct Case {
    char32_t ch;
    uint16_t code;
    uint8_t shift;
  };
  // Characters without a key of their own, such as U+00E9, have a zero scan code and just their
  // CP437 byte: 0x0082.
  const Case cases[] = {
      {U'a', 0x1E61, 0},          {U'A', 0x1E41, kLeftShift},      {U'z', 0x2C7A, 0},      {U'1', 0x0231, 0},
      {U'0', 0x0B30, 0},          {U'!', 0x0221, kLeftShift},      {U' ', 0x3920, 0},      {U'.', 0x342E, 0},
      {U'?', 0x353F, kLeftShift}, {U'~', 0x297E, kLeftShift},      {U'\\', 0x2B5C, 0},     {U'*', 0x092A, kLeftShift},
      {U'\u00E9', 0x0082, 0},     {U'\u00C9', 0x0090, kLeftShift}, {U'\u2500', 0x00C4, 0}, {U'\u263A', 0x0001, 0},
  };
  for (const Case& want : cases) {
    KeyInput k = PcKeyForText(want.ch);
    EXPECT_EQ(k.code, want.code) << std::hex << uint32_t(want.ch);
    EXPECT_EQ(k.shift, want.shift) << std::hex << uint32_t(want.ch);
    EXPECT_EQ(k.text, want.ch);
  }
  // A character outside CP437 has code 0, so only the text field still carries it.
  KeyInput euro = PcKeyForText(U'\u20AC');
  EXPECT_EQ(euro.code, 0);
  EXPECT_EQ(euro.text, U'\u20AC');
}

TEST(PcKeys, ControlBytes) {
  struct Case {
    uint8_t byte;
    uint16_t code;
  };
  // Bytes 9, 13, 27 and 8 become the named keys, not Ctrl plus a letter. Other control bytes pair
  // the letter's scan code with the byte itself: 15 gives 0x180F, the O key.
  const Case cases[] = {
      {9, kKeyTab}, {13, kKeyEnter}, {27, kKeyEsc}, {8, kKeyBack}, {0x7F, kKeyBack}, {15, 0x180F}, {3, 0x2E03},
      {14, 0x310E}, {16, 0x1910},    {5, 0x1205},   {7, 0x2207},   {12, 0x260C},     {21, 0x1615}, {4, 0x2004},
      {22, 0x2F16}, {1, 0x1E01},     {26, 0x2C1A},  {10, 0x240A},  {0, 0x0300},      {28, 0x2B1C},
  };
  for (const Case& want : cases) {
    KeyInput k = PcKeyForControl(want.byte);
    EXPECT_EQ(k.code, want.code) << int(want.byte);
    EXPECT_EQ(k.text, 0u);
  }
  EXPECT_EQ(PcKeyForControl(15).shift, kCtrlShift);
  EXPECT_EQ(PcKeyForText(U'\x0F').code, 0x180F);
}

TEST(PcKeys, AltCodesAndTheirCharacters) {
  for (char32_t c = U'a'; c <= U'z'; ++c) {
    uint16_t code = PcAltCode(c);
    EXPECT_EQ(code & 0xFF, 0);
    // The Alt code is the typed letter's code with the character byte cleared: 'x' has scan code
    // 0x2D, giving 0x2D00.
    EXPECT_EQ(code, PcKeyForText(c).code & 0xFF00);
    EXPECT_EQ(PcAltCode(c - U'a' + U'A'), code);
    EXPECT_EQ(PcAltChar(code), char(c - U'a' + 'A'));
  }
  EXPECT_EQ(PcAltCode(U'x'), 0x2D00);
  EXPECT_EQ(PcAltCode(U'F'), 0x2100);
  // Digits have their own run of codes for Alt, 0x78 to 0x81, instead of their scan codes: '1' is
  // typed as 0x0231 but gives 0x7800 here.
  EXPECT_EQ(PcAltCode(U'1'), 0x7800);
  EXPECT_EQ(PcAltCode(U'9'), 0x8000);
  EXPECT_EQ(PcAltCode(U'0'), 0x8100);
  EXPECT_EQ(PcAltChar(0x8100), '0');
  EXPECT_EQ(PcAltChar(0x7800), '1');
  EXPECT_EQ(PcAltCode(U'-'), 0);
  EXPECT_EQ(PcAltCode(U'\u00E9'), 0);
  EXPECT_EQ(PcAltChar(0x2D78), 0);  // has a character: not an Alt code
  EXPECT_EQ(PcAltChar(0x3B00), 0);  // F1
}

TEST(PcKeys, NamedKeysWithModifiers) {
  const uint8_t s = kLeftShift, c = kCtrlShift, a = kAltShift;
  struct Case {
    NamedKey key;
    uint8_t shift;
    uint16_t code;
  };
  // Shift leaves Up's code alone and shows only in the shift field. When modifiers combine, Ctrl
  // decides the code: Ctrl-Alt-Home equals Ctrl-Home.
  const Case cases[] = {
      {NamedKey::kUp, 0, kKeyUp},         {NamedKey::kUp, s, kKeyUp},
      {NamedKey::kHome, c, kKeyCtrlHome}, {NamedKey::kEnd, c, kKeyCtrlEnd},
      {NamedKey::kPgUp, c, kKeyCtrlPgUp}, {NamedKey::kPgDn, c, kKeyCtrlPgDn},
      {NamedKey::kLeft, c, kKeyCtrlLeft}, {NamedKey::kRight, c, kKeyCtrlRight},
      {NamedKey::kTab, s, kKeyShiftTab},  {NamedKey::kTab, 0, kKeyTab},
      {NamedKey::kF1, 0, kKeyF1},         {NamedKey::kF10, 0, kKeyF10},
      {NamedKey::kF6, s, kKeyShiftF6},    {NamedKey::kF5, c, kKeyCtrlF5},
      {NamedKey::kF1, a, 0x6800},         {NamedKey::kF12, 0, kKeyF12},
      {NamedKey::kDel, 0, kKeyDel},       {NamedKey::kIns, 0, kKeyIns},
      {NamedKey::kUp, a, kKeyAltUp},      {NamedKey::kHome, c | a, kKeyCtrlHome},
      {NamedKey::kF6, c | s, 0x6300},     {NamedKey::kEsc, 0, kKeyEsc},
  };
  for (const Case& want : cases) {
    KeyInput k = PcKeyFor(want.key, want.shift);
    EXPECT_EQ(k.code, want.code) << int(want.key) << "/" << int(want.shift);
    EXPECT_EQ(k.shift, want.shift);
    EXPECT_EQ(k.text, 0u);
  }
}

TEST(PcKeys, CtrlAndAltCombinations) {
  EXPECT_EQ(PcCtrlKey(U'o').code, 0x180F);
  EXPECT_EQ(PcCtrlKey(U'I').code, 0x1709);
  EXPECT_EQ(PcCtrlKey(U'm').code, 0x320D);
  EXPECT_EQ(PcCtrlKey(U'[').code, 0x1A1B);
  EXPECT_EQ(PcCtrlKey(U'2').code, 0x0300);
  // Ctrl with a full stop has no control character, so the code stays that of the plain key and
  // only shift tells them apart.
  KeyInput ctrl_dot = PcCtrlKey(U'.');
  EXPECT_EQ(ctrl_dot.code, 0x342E);
  EXPECT_EQ(ctrl_dot.shift, kCtrlShift);

  EXPECT_EQ(PcAltKey(U'x').code, 0x2D00);
  EXPECT_EQ(PcAltKey(U'x').shift, kAltShift);
  EXPECT_EQ(PcAltKey(U'X').shift, kAltShift | kLeftShift);
  // PcAltCode returns 0 for '-', yet PcAltKey does give it a code.
  EXPECT_EQ(PcAltKey(U'-').code, 0x8200);
  EXPECT_EQ(PcAltKey(U'=').code, 0x8300);
  // The shifted character shares its key's code, so '!' gives the same as '1'.
  EXPECT_EQ(PcAltKey(U'!').code, 0x7800);
  EXPECT_EQ(PcAltKey(U'[').code, 0x1A00);
  EXPECT_EQ(PcAltKey(U'/').code, 0x3500);
  EXPECT_EQ(PcAltKey(U'\u00E9').code, 0x0082);
  EXPECT_EQ(PcAltKey(U'\u00E9').shift, kAltShift);
}

TEST(PcKeys, Names) {
  EXPECT_EQ(PcKeyName(0x180F), "Ctrl-O");
  EXPECT_EQ(PcKeyName(0x2D00), "Alt-X");
  EXPECT_EQ(PcKeyName(0x5900), "Shift-F6");
  EXPECT_EQ(PcKeyName(0x7700), "Ctrl-Home");
  EXPECT_EQ(PcKeyName(kKeyEnter), "Enter");
  EXPECT_EQ(PcKeyName(0x1E61), "'a'");
  // A code without a name or scan code is shown in hex.
  EXPECT_EQ(PcKeyName(0x0082), "0x0082");
}

}  // namespace
}  // namespace moldar::text
