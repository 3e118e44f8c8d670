/*
 * Checks how a PC text attribute byte becomes a terminal style, for each display mode and for
 * terminals with many, eight or two colours. Table tests pin single attributes, and the
 * black-and-white test runs through all 256 values.
 */
#include "platform/term/attr_style.h"

#include <gtest/gtest.h>

namespace moldar::term {
namespace {

TEST(AttrStyle, ColourAttributesOnSixteenColours) {
  struct Case {
    uint8_t attr;
    int fg, bg;
  };
  // The low four bits give the foreground, the high four the background, and red and blue swap
  // places in the terminal's numbering. 0x1E has foreground 14, which becomes 11, and background
  // 1, which becomes 4.
  const Case cases[] = {
      {0x07, 7, 0},   {0x1E, 11, 4}, {0x70, 0, 7}, {0x4F, 15, 1},
      {0x9F, 15, 12}, {0xC1, 4, 9},  {0x08, 8, 0}, {0x36, 3, 6},
  };
  for (const Case& c : cases) {
    CellStyle s = StyleForAttribute(c.attr, DisplayMode::kColor, 256);
    EXPECT_EQ(s.fg, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(s.bg, c.bg) << std::hex << int(c.attr);
    EXPECT_FALSE(s.bold || s.underline || s.reverse);
  }
}

TEST(AttrStyle, EightColourTerminalUsesBoldForBright) {
  // Foreground 14 maps to 11, shown as 3 plus bold; background 9 maps to 12 and is shown as plain
  // 4.
  CellStyle s = StyleForAttribute(0x9E, DisplayMode::kColor, 8);
  EXPECT_EQ(s.fg, 3);
  EXPECT_EQ(s.bg, 4);
  EXPECT_TRUE(s.bold);
}

TEST(AttrStyle, BlackAndWhiteShowsOnlyGreys) {
  for (int attr = 0; attr < 256; ++attr) {
    CellStyle s = StyleForAttribute(static_cast<uint8_t>(attr), DisplayMode::kBlackWhite, 256);
    for (int c : {s.fg, s.bg}) EXPECT_TRUE(c == 0 || c == 7 || c == 8 || c == 15) << attr;
    // Different colours never become the same grey.
    if ((attr & 0x0F) != (attr >> 4)) {
      EXPECT_NE(s.fg, s.bg) << attr;
    }
  }
}

TEST(AttrStyle, MonochromeAttributes) {
  struct Case {
    uint8_t attr;
    bool bold, underline, reverse;
  };
  const Case cases[] = {
      {0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, false, true},
      {0x01, false, true, false},  {0x09, true, true, false},  {0x78, true, false, true},
  };
  for (const Case& c : cases) {
    // A two-colour terminal follows the monochrome rules even in colour mode.
    for (auto [mode, colours] : {std::pair{DisplayMode::kMonochrome, 256}, std::pair{DisplayMode::kColor, 2}}) {
      CellStyle s = StyleForAttribute(c.attr, mode, colours);
      EXPECT_EQ(s.fg, -1);
      EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
      EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
      EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
    }
  }
  EXPECT_TRUE(StyleForAttribute(0x00, DisplayMode::kMonochrome, 256).invisible);
}

}  // namespace
}  // namespace moldar::term
