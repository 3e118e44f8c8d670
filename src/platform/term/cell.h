// One character cell of a text screen: a Unicode code point and a PC colour
// attribute (low nibble foreground, high nibble background; bit 3 intensity,
// bit 7 blink).
#pragma once

#include <cstdint>

namespace moldar::term {

struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace moldar::term
