#include "attr_style.h"

namespace moldar::term {
namespace {

// PC colour order is blue, green, cyan, red, magenta, brown, grey; the
// terminal's is red, green, yellow, blue, magenta, cyan, white.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The grey a PC colour becomes in black-and-white mode: black, dark grey
// (8), light grey (7) or white (15), by brightness.
constexpr int kGrey[16] = {0, 8, 7, 7, 8, 8, 7, 7, 8, 7, 15, 15, 7, 7, 15, 15};

CellStyle Monochrome(uint8_t attr) {
  CellStyle style;
  int fg = attr & 0x07;
  int bg = (attr >> 4) & 0x07;
  style.bold = (attr & 0x08) != 0;
  style.reverse = bg != 0;
  style.underline = !style.reverse && fg == 1;
  style.invisible = (attr & 0x7F) == 0;
  return style;
}

}  // namespace

int TerminalColorOfPc(int pc_color) { return kPcToAnsi[pc_color & 7] + (pc_color & 8); }

CellStyle StyleForAttribute(uint8_t attr, DisplayMode mode, int terminal_colors) {
  if (mode == DisplayMode::kMonochrome || terminal_colors < 8) return Monochrome(attr);
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;  // the blink bit gives the bright backgrounds
  if (mode == DisplayMode::kBlackWhite) {
    int gfg = kGrey[fg];
    int gbg = kGrey[bg];
    if (gfg == gbg && fg != bg) gfg = (gbg == 0 || gbg == 8) ? 15 : 0;  // keep the text readable
    fg = gfg;
    bg = gbg;
  }
  CellStyle style;
  if (terminal_colors >= 16) {
    style.fg = TerminalColorOfPc(fg);
    style.bg = TerminalColorOfPc(bg);
  } else {
    style.fg = kPcToAnsi[fg & 7];
    style.bg = kPcToAnsi[bg & 7];
    style.bold = (fg & 8) != 0;
  }
  return style;
}

}  // namespace moldar::term
