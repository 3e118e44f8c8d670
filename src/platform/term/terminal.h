// The one display and input interface of the program. Views never see it:
// the windowing layer draws into a ScreenBuffer and hands it to Present.
#pragma once

#include "input_event.h"
#include "screen_buffer.h"

namespace moldar::term {

// How colour attributes are shown: in colour, in shades of grey, or as the
// plain, bold, underlined and reverse attributes of a monochrome display.
enum class DisplayMode : uint8_t { kColor, kBlackWhite, kMonochrome };

enum class CursorShape : uint8_t { kHidden, kUnderline, kBlock };

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual Size GetSize() const = 0;
  // Shows the buffer; writes only the cells that differ from what is shown.
  virtual void Present(const ScreenBuffer& screen) = 0;
  virtual void SetCursor(Point where, CursorShape shape) = 0;
  // Waits up to timeout_ms (negative: forever) for one event. Returns false
  // when none came in time.
  virtual bool ReadEvent(InputEvent& event, int timeout_ms) = 0;
  virtual void Bell() = 0;
  virtual void SetDisplayMode(DisplayMode mode) = 0;
  // Asks for a screen of `rows` rows (25 or 50); false when not honoured.
  // A size change that follows arrives as a kResize event.
  virtual bool RequestRows(int rows) = 0;
  // Gives the terminal back to the shell and stops the process as job
  // control does (SIGTSTP); returns once the shell continued it, with the
  // screen to be drawn whole again (a kResize event follows). False when
  // the terminal cannot be suspended (no job control, no real terminal).
  virtual bool Suspend() { return false; }
};

}  // namespace moldar::term
