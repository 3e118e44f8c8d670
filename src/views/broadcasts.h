// Broadcast codes of the record views. cmBuffersChanged and cmPrintView are
// the application's own notices; the buffer windows and the statistics
// window answer them. The other two travel only inside a buffer window,
// from a pane to the window that holds it.
#pragma once

#include <cstdint>

namespace moldar::views {

enum : uint16_t {
  cmPaneCursorMoved = 1101,  // info: the pane whose cursor moved
  cmBuffersChanged = 1102,   // the data or key buffer may have changed: views showing them redraw
  cmPaneByteEdited = 1103,   // info: the pane that changed a byte
  cmPrintView = 1202,        // write your contents to the print file
};

// Sends cmBuffersChanged to the running program, so that it reaches every
// view (desktop, windows, their subviews). `sender` travels as the info.
void BroadcastBuffersChanged(void* sender = nullptr);

}  // namespace moldar::views
