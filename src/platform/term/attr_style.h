// How a PC colour attribute is shown on a terminal, worked out apart from
// the terminal library so that it can be tested: the 16 PC colours on the
// terminal's own 16 (blink bit -> bright background, intensity bit -> bright
// foreground), shades of grey in black-and-white mode, and the plain, bold,
// underline and reverse attributes of a monochrome display.
#pragma once

#include <cstdint>

#include "terminal.h"

namespace moldar::term {

struct CellStyle {
  int fg = -1;  // terminal colour index; -1 the terminal's default colour
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool invisible = false;

  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The terminal colour (ANSI order: red before blue) of a PC colour 0..15 on
// a terminal with at least 16 colours.
int TerminalColorOfPc(int pc_color);

// `terminal_colors` is the number of colours the terminal has (COLORS);
// below 8 every mode is shown as monochrome, below 16 the bright colours
// become bold foregrounds and plain backgrounds.
CellStyle StyleForAttribute(uint8_t attr, DisplayMode mode, int terminal_colors);

}  // namespace moldar::term
