// Cursor arithmetic of a buffer pane: which byte a cell shows, how many
// rows a buffer takes, and where each cursor key puts the cursor and the
// top row. Pure functions, so that the table can be checked on its own.
#pragma once

#include <cstdint>
#include <optional>

namespace moldar::views {

inline constexpr int kBytesPerRow = 20;

// Rows of `width` cells that `length` bytes of `chars_per_byte` cells fill,
// rounded up (a 64000-byte buffer gives 3200 rows in either pane).
int PaneRowLimit(uint32_t length, int width, int chars_per_byte);

// The byte shown at cursor cell (x, y) under top row `top`; both cells of a
// hex byte give that byte. Cells past the end give positions >= length.
uint32_t PanePosition(int top, int x, int y, int width, int chars_per_byte);

struct PaneShape {
  int width = 0;      // cells per row
  int height = 0;     // rows shown
  int row_limit = 0;  // rows of the whole buffer
};

struct PaneCursor {
  int top = 0;  // top row index shown
  int x = 0;    // cursor column
  int y = 0;    // cursor row on the screen
};

// What a cursor key does. The scroll bar clamps scroll_to to
// 0 .. PaneRowLimit - height; scrolling leaves the cursor where it is on the
// screen, and the cursor then goes to (x, y).
struct CursorStep {
  bool handled = false;
  std::optional<int> scroll_to;
  int x = 0;
  int y = 0;
};

// Up, Down, Left, Right, PgUp, PgDn, Ctrl+PgUp and Ctrl+PgDn; any other key
// is not handled.
CursorStep CursorStepFor(uint16_t key_code, const PaneCursor& cursor, const PaneShape& shape);

}  // namespace moldar::views
