// Palettes. Every view may have a palette: a string of bytes in which entry i
// (1-based) names an entry of its owner's palette. View::MapColor follows the
// chain up to the application, whose palette of 63 entries holds the colour
// attributes themselves. An empty palette passes indices through unchanged.
//
// Application palette layout (1-based):
//   1        desktop background
//   2..7     menus: normal text, disabled text, shortcut letter,
//            selected normal, selected disabled, selected shortcut
//   8..15    blue windows  (see the window entries below)
//   16..23   cyan windows
//   24..31   grey windows
//   32..63   dialogs       (see the dialog entries below)
//
// Window palette (8 entries, mapping to 8..15, 16..23 or 24..31):
//   1 frame passive  2 frame active  3 frame icons  4 scroll bar page
//   5 scroll bar arrows and thumb  6 scroller normal text
//   7 scroller selected text  8 reserved
//
// Dialog palette (32 entries, mapping to 32..63):
//   1 frame passive  2 frame active  3 frame icons  4 scroll bar page
//   5 scroll bar controls  6 static text  7 label normal  8 label selected
//   9 label shortcut  10 button normal  11 button default  12 button selected
//   13 button disabled  14 button shortcut  15 button shadow
//   16 cluster normal  17 cluster selected  18 cluster shortcut
//   19 input line normal  20 input line selected  21 input line arrows
//   22 history arrow  23 history sides  24 history window scroll bar page
//   25 history window scroll bar controls  26 list viewer normal
//   27 list viewer focused  28 list viewer selected  29 list viewer divider
//   30 information pane  31 cluster disabled  32 reserved
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace moldar::ui {

// A palette: entry i (1-based) is byte i - 1.
using Palette = std::string;

// The attribute of a colour index that maps nowhere (0, or past the end of a
// palette on the way): blinking white on red, so that the mistake shows.
constexpr uint8_t kErrorAttr = 0xCF;
// The attribute of cells in a window's shadow: dark grey on black.
constexpr uint8_t kShadowAttr = 0x08;

enum class PaletteKind : uint8_t { kColor, kBlackWhite, kMonochrome };

constexpr int kAppPaletteSize = 63;

// The standard application palette of a kind (63 attribute bytes).
const Palette& StandardAppPalette(PaletteKind kind);

// Index bases into the application palette.
enum : uint8_t {
  kAppDesktop = 1,
  kAppMenuBase = 2,
  kAppBlueWindowBase = 8,
  kAppCyanWindowBase = 16,
  kAppGrayWindowBase = 24,
  kAppDialogBase = 32,
};

// Palettes of windows and dialogs (their entries name application entries).
enum class WindowPalette : uint8_t { kBlue, kCyan, kGray };
const Palette& WindowPaletteOf(WindowPalette which);  // 8 entries
const Palette& DialogPalette();                       // 32 entries

// Builds a palette from a list of 1-based indices, e.g. MakePalette({6, 6, 7}).
Palette MakePalette(std::initializer_list<uint8_t> entries);

}  // namespace moldar::ui
