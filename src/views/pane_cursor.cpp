/*
 * Converts between bytes, cells and rows of a scrolling pane, and works out cursor moves without
 * touching any view. CursorStepFor returns the wanted top row and cell; the caller applies the
 * scroll first, then places the cursor. PanePosition then tells which byte lies under it.
 */
#include "views/pane_cursor.h"

#include <algorithm>

#include "platform/text/pc_keys.h"

namespace moldar::views {

using namespace moldar::text;

int PaneRowLimit(uint32_t length, int width, int chars_per_byte) {
  if (width <= 0) return 0;
  // The product is taken in 64 bits, as length times cells can exceed 32. With 21 bytes of one
  // cell and width 20, (21 + 19) / 20 gives 2 rows.
  const uint64_t cells = static_cast<uint64_t>(length) * static_cast<uint64_t>(std::max(chars_per_byte, 0));
  return static_cast<int>((cells + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width));
}

uint32_t PanePosition(int top, int x, int y, int width, int chars_per_byte) {
  if (chars_per_byte <= 0) return 0;
  // With top 2, y 1, width 40 and two cells per byte, x 4 and x 5 give cells 124 and 125, both
  // byte 62.
  const int64_t cell = (static_cast<int64_t>(top) + y) * width + x;
  if (cell <= 0) return 0;
  return static_cast<uint32_t>(cell / chars_per_byte);
}

CursorStep CursorStepFor(uint16_t key_code, const PaneCursor& c, const PaneShape& s) {
  CursorStep step{true, std::nullopt, c.x, c.y};
  const int last_row = std::max(s.height - 1, 0);
  const int last_column = std::max(s.width - 1, 0);
  // Top row of the last full screen, or 0 when the buffer is shorter than the pane.
  const int last_page = std::max(s.row_limit - s.height, 0);
  switch (key_code) {
    case kKeyUp:
      if (c.y > 0)
        step.y = c.y - 1;
      else
        step.scroll_to = c.top - 1;
      break;
    case kKeyDown:
      if (c.y + 1 < s.height)
        step.y = c.y + 1;
      else
        step.scroll_to = c.top + 1;
      break;
    case kKeyLeft:
      if (c.x > 0) {
        step.x = c.x - 1;
      } else if (c.y > 0) {
        step.x = last_column;
        step.y = c.y - 1;
      } else if (c.top > 0) {
        // Reached only when a row above exists; otherwise the cursor would jump to the last column
        // of the same row at the very start.
        step.scroll_to = c.top - 1;
        step.x = last_column;
        step.y = 0;
      }
      break;
    case kKeyRight:
      if (c.x + 1 < s.width) {
        step.x = c.x + 1;
      } else if (c.y + 1 < s.height) {
        step.x = 0;
        step.y = c.y + 1;
      } else if (c.top + s.height < s.row_limit) {
        step.scroll_to = c.top + 1;
        step.x = 0;
        step.y = last_row;
      }
      break;
    case kKeyPgUp:
      if (c.top - s.height >= 0) {
        step.scroll_to = c.top - s.height;
      } else {
        step.scroll_to = 0;
        step.y = 0;
      }
      break;
    case kKeyPgDn:
      // This may ask for more than the last page: with 40 rows, height 16 and top 20 it asks for
      // 36, which the scroll bar clamps to 24.
      if (c.top + s.height < s.row_limit) {
        step.scroll_to = c.top + s.height;
      } else {
        step.scroll_to = last_page;
        step.y = last_row;
      }
      break;
    case kKeyCtrlPgUp:
      step.scroll_to = 0;
      step.x = 0;
      step.y = 0;
      break;
    case kKeyCtrlPgDn:
      step.scroll_to = last_page;
      step.x = last_column;
      step.y = last_row;
      break;
    default:
      step.handled = false;
      break;
  }
  return step;
}

}  // namespace moldar::views
