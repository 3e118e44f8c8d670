#include "platform/ui/palette.h"

namespace moldar::ui {
namespace {

// Attributes: high nibble background, low nibble foreground.
// Colour: grey-blue desktop, grey menus with red shortcuts and a green bar,
// blue / cyan / grey windows, grey dialogs with green buttons.
constexpr uint8_t kColor[kAppPaletteSize] = {
    // 1 desktop
    0x71,
    // 2..7 menus: normal, disabled, shortcut, selected, selected disabled, selected shortcut
    0x70,
    0x78,
    0x74,
    0x20,
    0x28,
    0x24,
    // 8..15 blue window
    0x17,
    0x1F,
    0x1A,
    0x31,
    0x31,
    0x1E,
    0x71,
    0x1F,
    // 16..23 cyan window
    0x37,
    0x3F,
    0x3A,
    0x13,
    0x13,
    0x3E,
    0x21,
    0x3F,
    // 24..31 grey window
    0x70,
    0x7F,
    0x7A,
    0x13,
    0x13,
    0x70,
    0x7F,
    0x7F,
    // 32..36 dialog frame passive, active, icons, scroll bar page, controls
    0x70,
    0x7F,
    0x7A,
    0x13,
    0x13,
    // 37 static text, 38..40 label normal, selected, shortcut
    0x70,
    0x70,
    0x7F,
    0x7E,
    // 41..46 button normal, default, selected, disabled, shortcut, shadow
    0x20,
    0x2B,
    0x2F,
    0x78,
    0x2E,
    0x70,
    // 47..49 cluster normal, selected, shortcut
    0x30,
    0x3F,
    0x3E,
    // 50..52 input line normal, selected, arrows
    0x1F,
    0x2F,
    0x1A,
    // 53, 54 history arrow, sides; 55, 56 history window scroll bar page, controls
    0x20,
    0x72,
    0x31,
    0x31,
    // 57..60 list viewer normal, focused, selected, divider
    0x30,
    0x2F,
    0x3E,
    0x31,
    // 61 information pane, 62 cluster disabled, 63 reserved
    0x13,
    0x38,
    0x70,
};

// Black and white: shades of grey only (black, grey, white, dark grey).
constexpr uint8_t kBlackWhite[kAppPaletteSize] = {
    0x70, 0x70, 0x78, 0x7F, 0x07, 0x08, 0x0F, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x0F, 0x07,
    0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x0F, 0x70, 0x7F, 0x7F, 0x70, 0x07, 0x70, 0x07, 0x0F, 0x70,
    0x7F, 0x7F, 0x70, 0x07, 0x70, 0x70, 0x7F, 0x7F, 0x07, 0x0F, 0x0F, 0x78, 0x0F, 0x78, 0x07, 0x0F,
    0x0F, 0x07, 0x70, 0x07, 0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x08, 0x70,
};

// Monochrome: normal 0x07, bright 0x0F, underline 0x01, reverse 0x70.
constexpr uint8_t kMonochrome[kAppPaletteSize] = {
    0x70, 0x70, 0x70, 0x78, 0x07, 0x07, 0x0F, 0x07, 0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x07, 0x07,
    0x0F, 0x07, 0x70, 0x70, 0x07, 0x70, 0x07, 0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x07, 0x07, 0x70,
    0x70, 0x70, 0x07, 0x07, 0x70, 0x70, 0x70, 0x0F, 0x07, 0x0F, 0x0F, 0x70, 0x0F, 0x70, 0x07, 0x0F,
    0x0F, 0x07, 0x70, 0x07, 0x70, 0x70, 0x70, 0x07, 0x07, 0x70, 0x0F, 0x07, 0x07, 0x01, 0x70,
};

Palette FromArray(const uint8_t* bytes) { return Palette(reinterpret_cast<const char*>(bytes), kAppPaletteSize); }

Palette Range(uint8_t first, int count) {
  Palette p;
  for (int i = 0; i < count; ++i) p.push_back(static_cast<char>(first + i));
  return p;
}

}  // namespace

const Palette& StandardAppPalette(PaletteKind kind) {
  static const Palette color = FromArray(kColor);
  static const Palette bw = FromArray(kBlackWhite);
  static const Palette mono = FromArray(kMonochrome);
  switch (kind) {
    case PaletteKind::kBlackWhite:
      return bw;
    case PaletteKind::kMonochrome:
      return mono;
    case PaletteKind::kColor:
      break;
  }
  return color;
}

const Palette& WindowPaletteOf(WindowPalette which) {
  static const Palette blue = Range(kAppBlueWindowBase, 8);
  static const Palette cyan = Range(kAppCyanWindowBase, 8);
  static const Palette gray = Range(kAppGrayWindowBase, 8);
  switch (which) {
    case WindowPalette::kCyan:
      return cyan;
    case WindowPalette::kGray:
      return gray;
    case WindowPalette::kBlue:
      break;
  }
  return blue;
}

const Palette& DialogPalette() {
  static const Palette dialog = Range(kAppDialogBase, 32);
  return dialog;
}

Palette MakePalette(std::initializer_list<uint8_t> entries) {
  Palette p;
  for (uint8_t e : entries) p.push_back(static_cast<char>(e));
  return p;
}

}  // namespace moldar::ui
