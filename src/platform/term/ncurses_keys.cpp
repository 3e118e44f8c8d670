/*
 * Builds the table that turns ncurses key codes into PC keys with shift bits. Fixed codes go in
 * first, then the function keys in groups of twelve, then the codes that the passed lookup finds
 * by name; a later entry replaces an earlier one with the same code. Since the lookup is a
 * parameter, the table can be built without a running screen.
 */
#include "ncurses_keys.h"

#include <curses.h>
#include <term.h>

#include <string>

namespace moldar::term {

KeyCodeMap BuildNcursesKeyMap(const std::function<int(const char*)>& code_of) {
  KeyCodeMap map;
  const uint8_t s = text::kLeftShift, a = text::kAltShift, c = text::kCtrlShift;
  struct Fixed {
    int code;
    text::NamedKey key;
    uint8_t shift;
  };
  const Fixed fixed[] = {
      {KEY_UP, text::NamedKey::kUp, 0},          {KEY_DOWN, text::NamedKey::kDown, 0},
      {KEY_LEFT, text::NamedKey::kLeft, 0},      {KEY_RIGHT, text::NamedKey::kRight, 0},
      {KEY_HOME, text::NamedKey::kHome, 0},      {KEY_END, text::NamedKey::kEnd, 0},
      {KEY_PPAGE, text::NamedKey::kPgUp, 0},     {KEY_NPAGE, text::NamedKey::kPgDn, 0},
      {KEY_IC, text::NamedKey::kIns, 0},         {KEY_DC, text::NamedKey::kDel, 0},
      {KEY_BACKSPACE, text::NamedKey::kBack, 0}, {KEY_ENTER, text::NamedKey::kEnter, 0},
      {KEY_BTAB, text::NamedKey::kTab, s},       {KEY_SR, text::NamedKey::kUp, s},
      {KEY_SF, text::NamedKey::kDown, s},        {KEY_SLEFT, text::NamedKey::kLeft, s},
      {KEY_SRIGHT, text::NamedKey::kRight, s},   {KEY_SHOME, text::NamedKey::kHome, s},
      {KEY_SEND, text::NamedKey::kEnd, s},       {KEY_SPREVIOUS, text::NamedKey::kPgUp, s},
      {KEY_SNEXT, text::NamedKey::kPgDn, s},     {KEY_SIC, text::NamedKey::kIns, s},
      {KEY_SDC, text::NamedKey::kDel, s},        {KEY_A1, text::NamedKey::kHome, 0},
      {KEY_A3, text::NamedKey::kPgUp, 0},        {KEY_C1, text::NamedKey::kEnd, 0},
      {KEY_C3, text::NamedKey::kPgDn, 0},        {KEY_FIND, text::NamedKey::kHome, 0},
      {KEY_SELECT, text::NamedKey::kEnd, 0},
  };
  for (const Fixed& f : fixed) map[f.code] = {f.key, f.shift};

  // Function keys: F1..F12, then the same twelve with Shift, Ctrl,
  // Ctrl+Shift, Alt and Alt+Shift (KEY_F(13) is Shift-F1, KEY_F(25) Ctrl-F1,
  // KEY_F(49) Alt-F1).
  const uint8_t groups[] = {0, s, c, static_cast<uint8_t>(c | s), a, static_cast<uint8_t>(a | s)};
  for (int g = 0; g < 6; ++g) {
    for (int n = 1; n <= 12; ++n) {
      int f = g * 12 + n;
      // ncurses has function key codes up to 63, so the last group stops at Alt+Shift-F3 (5 * 12 +
      // 3).
      if (f > 63) break;
      // Needs F1 to F12 to be consecutive in NamedKey. KEY_F(30) comes from g = 2, n = 6 and is
      // Ctrl-F6.
      map[KEY_F(f)] = {static_cast<text::NamedKey>(static_cast<int>(text::NamedKey::kF1) + n - 1), groups[g]};
    }
  }

  struct Extended {
    const char* base;
    text::NamedKey key;
  };
  const Extended extended[] = {
      {"kUP", text::NamedKey::kUp},     {"kDN", text::NamedKey::kDown},  {"kLFT", text::NamedKey::kLeft},
      {"kRIT", text::NamedKey::kRight}, {"kHOM", text::NamedKey::kHome}, {"kEND", text::NamedKey::kEnd},
      {"kPRV", text::NamedKey::kPgUp},  {"kNXT", text::NamedKey::kPgDn}, {"kIC", text::NamedKey::kIns},
      {"kDC", text::NamedKey::kDel},
  };
  for (const Extended& e : extended) {
    // Suffix 2..8 is the xterm modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, ...
    for (int m = 2; m <= 8; ++m) {
      std::string name = std::string(e.base) + char('0' + m);
      int code = code_of(name.c_str());
      // A terminal without the capability adds nothing. For "kUP5" the entry is Up with Ctrl.
      if (code > 0) map[code] = {e.key, ShiftFromXtermModifier(m)};
    }
  }
  return map;
}

// Needs a terminal set up by ncurses. tigetstr answers null for an absent capability and -1 for a
// name that is no string capability. key_defined gives 0 when no key is bound and -1 when the
// string is only the start of longer ones; the table builder skips both.
int NcursesKeyCodeOf(const char* capability) {
  char* seq = tigetstr(capability);
  if (seq == nullptr || seq == reinterpret_cast<char*>(-1)) return 0;
  return key_defined(seq);
}

}  // namespace moldar::term
