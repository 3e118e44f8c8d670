#include "ncurses_keys.h"

#include <curses.h>
#include <term.h>

#include <string>

namespace moldar::term {

KeyCodeMap BuildNcursesKeyMap(const std::function<int(const char*)>& code_of) {
  KeyCodeMap map;
  const uint8_t s = kLeftShift, a = kAltShift, c = kCtrlShift;
  struct Fixed {
    int code;
    NamedKey key;
    uint8_t shift;
  };
  const Fixed fixed[] = {
      {KEY_UP, NamedKey::kUp, 0},       {KEY_DOWN, NamedKey::kDown, 0},      {KEY_LEFT, NamedKey::kLeft, 0},
      {KEY_RIGHT, NamedKey::kRight, 0}, {KEY_HOME, NamedKey::kHome, 0},      {KEY_END, NamedKey::kEnd, 0},
      {KEY_PPAGE, NamedKey::kPgUp, 0},  {KEY_NPAGE, NamedKey::kPgDn, 0},     {KEY_IC, NamedKey::kIns, 0},
      {KEY_DC, NamedKey::kDel, 0},      {KEY_BACKSPACE, NamedKey::kBack, 0}, {KEY_ENTER, NamedKey::kEnter, 0},
      {KEY_BTAB, NamedKey::kTab, s},    {KEY_SR, NamedKey::kUp, s},          {KEY_SF, NamedKey::kDown, s},
      {KEY_SLEFT, NamedKey::kLeft, s},  {KEY_SRIGHT, NamedKey::kRight, s},   {KEY_SHOME, NamedKey::kHome, s},
      {KEY_SEND, NamedKey::kEnd, s},    {KEY_SPREVIOUS, NamedKey::kPgUp, s}, {KEY_SNEXT, NamedKey::kPgDn, s},
      {KEY_SIC, NamedKey::kIns, s},     {KEY_SDC, NamedKey::kDel, s},        {KEY_A1, NamedKey::kHome, 0},
      {KEY_A3, NamedKey::kPgUp, 0},     {KEY_C1, NamedKey::kEnd, 0},         {KEY_C3, NamedKey::kPgDn, 0},
      {KEY_FIND, NamedKey::kHome, 0},   {KEY_SELECT, NamedKey::kEnd, 0},
  };
  for (const Fixed& f : fixed) map[f.code] = {f.key, f.shift};

  // Function keys: F1..F12, then the same twelve with Shift, Ctrl,
  // Ctrl+Shift, Alt and Alt+Shift (KEY_F(13) is Shift-F1, KEY_F(25) Ctrl-F1,
  // KEY_F(49) Alt-F1).
  const uint8_t groups[] = {0, s, c, static_cast<uint8_t>(c | s), a, static_cast<uint8_t>(a | s)};
  for (int g = 0; g < 6; ++g) {
    for (int n = 1; n <= 12; ++n) {
      int f = g * 12 + n;
      if (f > 63) break;
      map[KEY_F(f)] = {static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + n - 1), groups[g]};
    }
  }

  struct Extended {
    const char* base;
    NamedKey key;
  };
  const Extended extended[] = {
      {"kUP", NamedKey::kUp},    {"kDN", NamedKey::kDown}, {"kLFT", NamedKey::kLeft}, {"kRIT", NamedKey::kRight},
      {"kHOM", NamedKey::kHome}, {"kEND", NamedKey::kEnd}, {"kPRV", NamedKey::kPgUp}, {"kNXT", NamedKey::kPgDn},
      {"kIC", NamedKey::kIns},   {"kDC", NamedKey::kDel},
  };
  for (const Extended& e : extended) {
    // Suffix 2..8 is the xterm modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, ...
    for (int m = 2; m <= 8; ++m) {
      std::string name = std::string(e.base) + char('0' + m);
      int code = code_of(name.c_str());
      if (code > 0) map[code] = {e.key, ShiftFromXtermModifier(m)};
    }
  }
  return map;
}

int NcursesKeyCodeOf(const char* capability) {
  char* seq = tigetstr(capability);
  if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) return 0;
  return key_defined(seq);
}

}  // namespace moldar::term
