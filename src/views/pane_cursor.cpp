#include "views/pane_cursor.h"

#include <algorithm>

#include "platform/term/pc_keys.h"

namespace moldar::views {

using namespace moldar::term;

int PaneRowLimit(uint32_t length, int width, int charsPerByte) {
  if (width <= 0) return 0;
  const uint64_t cells = static_cast<uint64_t>(length) * static_cast<uint64_t>(std::max(charsPerByte, 0));
  return static_cast<int>((cells + static_cast<uint64_t>(width) - 1) / static_cast<uint64_t>(width));
}

uint32_t PanePosition(int top, int x, int y, int width, int charsPerByte) {
  if (charsPerByte <= 0) return 0;
  const int64_t cell = (static_cast<int64_t>(top) + y) * width + x;
  if (cell <= 0) return 0;
  return static_cast<uint32_t>(cell / charsPerByte);
}

CursorStep CursorStepFor(uint16_t keyCode, const PaneCursor& c, const PaneShape& s) {
  CursorStep step{true, std::nullopt, c.x, c.y};
  const int lastRow = std::max(s.height - 1, 0);
  const int lastColumn = std::max(s.width - 1, 0);
  const int lastPage = std::max(s.rowLimit - s.height, 0);
  switch (keyCode) {
    case kKeyUp:
      if (c.y > 0)
        step.y = c.y - 1;
      else
        step.scrollTo = c.top - 1;
      break;
    case kKeyDown:
      if (c.y + 1 < s.height)
        step.y = c.y + 1;
      else
        step.scrollTo = c.top + 1;
      break;
    case kKeyLeft:
      if (c.x > 0) {
        step.x = c.x - 1;
      } else if (c.y > 0) {
        step.x = lastColumn;
        step.y = c.y - 1;
      } else if (c.top > 0) {
        step.scrollTo = c.top - 1;
        step.x = lastColumn;
        step.y = 0;
      }
      break;
    case kKeyRight:
      if (c.x + 1 < s.width) {
        step.x = c.x + 1;
      } else if (c.y + 1 < s.height) {
        step.x = 0;
        step.y = c.y + 1;
      } else if (c.top + s.height < s.rowLimit) {
        step.scrollTo = c.top + 1;
        step.x = 0;
        step.y = lastRow;
      }
      break;
    case kKeyPgUp:
      if (c.top - s.height >= 0) {
        step.scrollTo = c.top - s.height;
      } else {
        step.scrollTo = 0;
        step.y = 0;
      }
      break;
    case kKeyPgDn:
      if (c.top + s.height < s.rowLimit) {
        step.scrollTo = c.top + s.height;
      } else {
        step.scrollTo = lastPage;
        step.y = lastRow;
      }
      break;
    case kKeyCtrlPgUp:
      step.scrollTo = 0;
      step.x = 0;
      step.y = 0;
      break;
    case kKeyCtrlPgDn:
      step.scrollTo = lastPage;
      step.x = lastColumn;
      step.y = lastRow;
      break;
    default:
      step.handled = false;
      break;
  }
  return step;
}

}  // namespace moldar::views
