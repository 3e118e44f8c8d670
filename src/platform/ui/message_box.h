// Message boxes: a small modal dialog with a centred text and a row of
// buttons, run on the desktop; the result is the command of the button
// chosen (cmCancel for Esc or the close icon).
//
//   if (MessageBox("Overwrite the file?", mfConfirmation | mfYesButton | mfNoButton) == cmYes) ...
//
// The kind gives the title: "Warning", "Error", "Information", "Confirm".
// Buttons, in this order: "~Y~es" (cmYes), "~N~o" (cmNo), "O~K~" (cmOK),
// "Cancel" (cmCancel); the first one is the default and has the focus. A
// box given no button gets an OK button. The text (UTF-8; char 13 breaks a
// line) is centred on every line; a text too long for the standard 40 x 9
// box makes the box taller, up to the height of the desktop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

namespace moldar::ui {

class Dialog;

enum MessageBoxFlag : uint16_t {
  mfWarning = 0x0000,
  mfError = 0x0001,
  mfInformation = 0x0002,
  mfConfirmation = 0x0003,
  mfKindMask = 0x0003,

  mfYesButton = 0x0100,
  mfNoButton = 0x0200,
  mfOKButton = 0x0400,
  mfCancelButton = 0x0800,
  // With mfNoButton: "No" is the default and has the focus, so that Enter
  // alone never confirms (for questions whose Yes destroys something).
  mfDefaultNo = 0x1000,
  mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton,
  mfOKCancel = mfOKButton | mfCancelButton,
};

// Size of the standard box.
constexpr Point kMessageBoxSize{40, 9};

// The title of a kind of box.
std::string MessageBoxTitle(uint16_t flags);
// Builds the box (centred when inserted) without running it; the caller
// owns it. max_height limits how tall a long text may make it.
Dialog* MakeMessageBox(std::string_view text, uint16_t flags, int max_height = 25);
// Builds the box with the given bounds (its owner's coordinates).
Dialog* MakeMessageBoxRect(const Rect& bounds, std::string_view text, uint16_t flags);
// Runs a box on the current program's desktop; cmCancel without a program.
uint16_t MessageBox(std::string_view text, uint16_t flags);
uint16_t MessageBoxRect(const Rect& bounds, std::string_view text, uint16_t flags);

}  // namespace moldar::ui
