// The command numbers the windowing layer itself uses. Applications number
// their own commands from 100 up. Commands 0..255 can be disabled through the
// command set (command_set.h); commands from 256 up are always enabled.
#pragma once

#include <cstdint>

namespace moldar::ui {

// Commands (events of kind EventKind::kCommand).
enum : uint16_t {
  cmValid = 0,  // asked of a new view by Valid(): "were you built completely?"
  cmQuit = 1,   // end the program's event loop
  cmError = 2,
  cmMenu = 3,    // open the menu bar
  cmClose = 4,   // close the window (info: the window, or none for "the one that gets it")
  cmZoom = 5,    // zoom or unzoom the window
  cmResize = 6,  // move/resize the window from the keyboard
  cmNext = 7,    // next window on the desktop (F6)
  cmPrev = 8,    // previous window (Shift-F6)
  cmHelp = 9,    // help for the view in front
  // Dialog results: a modal dialog ends with one of these.
  cmOK = 10,
  cmCancel = 11,
  cmYes = 12,
  cmNo = 13,
  cmDefault = 14,  // the default button's turn (Enter in a dialog), broadcast
  cmTile = 25,
  cmCascade = 26,
  cmSuspend = 27,  // give the terminal back to the shell and stop until `fg`
};

// Notices (events of kind EventKind::kBroadcast). The info reference says who sent it.
enum : uint16_t {
  cmReceivedFocus = 50,      // info: the view that got the focus
  cmReleasedFocus = 51,      // info: the view that lost it; also asked of Valid() before the focus moves
  cmCommandSetChanged = 52,  // the enabled command set changed: menus and buttons redraw
  cmScrollBarChanged = 53,   // info: the scroll bar whose value changed
  cmScrollBarClicked = 54,   // info: the scroll bar the mouse pressed
  cmSelectWindowNum = 55,    // info: the window number (as an integer) to select (Alt-1..Alt-9)
  cmListItemSelected = 56,   // info: the list viewer whose item was selected
  cmIdle = 57,               // sent to the status line on every idle step (it may redraw for a new help context)
  cmRecordHistory = 60,      // input lines with a history list record their text
  cmGrabDefault = 61,        // info: the button that becomes the default one while focused
  cmReleaseDefault = 62,     // info: the button that gives the default role back
};

// Help contexts.
constexpr uint16_t kNoHelpContext = 0;
constexpr uint16_t kDraggingHelpContext = 1;  // what GetHelpCtx() reports while a view is being moved or resized

}  // namespace moldar::ui
