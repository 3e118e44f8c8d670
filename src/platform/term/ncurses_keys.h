// The key codes ncurses decodes, as PC keys. The fixed codes (KEY_UP,
// KEY_F(n), KEY_SLEFT, ...) are the same everywhere; the modified keys are
// terminfo extended names (kUP5 Ctrl-Up, kHOM3 Alt-Home, kDC2 Shift-Del, ...)
// whose codes differ from terminal to terminal, so they are looked up by name.
#pragma once

#include <functional>

#include "input_parser.h"

namespace moldar::term {

// `code_of` answers the ncurses key code bound to a terminfo capability
// name such as "kUP5", or a value <= 0 when the terminal has none.
KeyCodeMap BuildNcursesKeyMap(const std::function<int(const char*)>& code_of);

// The lookup of the running ncurses screen (tigetstr + key_defined).
int NcursesKeyCodeOf(const char* capability);

}  // namespace moldar::term
