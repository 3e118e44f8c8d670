// Message boxes: a small modal dialog with a centred text and a row of
// buttons, run on the desktop; the result is the command of the button
// chosen (cmCancel for Esc or the close icon).
//
//   if (MessageBox("Overwrite the file?", kMessageConfirmation | kMessageYesButton | kMessageNoButton) == cmYes) ...
//
// The kind gives the title: "Warning", "Error", "Information", "Confirm".
// Buttons, in this order: "~Y~es" (cmYes), "~N~o" (cmNo), "O~K~" (cmOK),
// "Cancel" (cmCancel); the first one is the default and has the focus. A
// box given no button gets an OK button. The text (UTF-8; char 13 breaks a
// line) is centred on every line; a text too long for the standard 40 x 9
// box makes the box taller, up to the height of the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

namespace moldar::ui {

class Dialog;

enum MessageBoxFlag : uint16_t {
  kMessageWarning = 0x0000,
  kMessageError = 0x0001,
  kMessageInformation = 0x0002,
  kMessageConfirmation = 0x0003,
  kMessageKindMask = 0x0003,

  kMessageYesButton = 0x0100,
  kMessageNoButton = 0x0200,
  kMessageOkButton = 0x0400,
  kMessageCancelButton = 0x0800,
  // With kMessageNoButton: "No" is the default and has the focus, so that
  // Enter alone never confirms (for questions whose Yes destroys something).
  kMessageDefaultNo = 0x1000,
  kMessageYesNoCancel = kMessageYesButton | kMessageNoButton | kMessageCancelButton,
  kMessageOkCancel = kMessageOkButton | kMessageCancelButton,
};

// Size of the standard box.
constexpr Point kMessageBoxSize{40, 9};

// The title of a kind of box.
std::string MessageBoxTitle(uint16_t flags);
// Builds the box (centred when inserted) without running it. max_height
// limits how tall a long text may make it.
std::unique_ptr<Dialog> MakeMessageBox(std::string_view text, uint16_t flags, int max_height = 25);
// Builds the box with the given bounds (its owner's coordinates).
std::unique_ptr<Dialog> MakeMessageBoxRect(const Rect& bounds, std::string_view text, uint16_t flags);
// Runs a box on the current program's desktop; cmCancel without a program.
uint16_t MessageBox(std::string_view text, uint16_t flags);
uint16_t MessageBoxRect(const Rect& bounds, std::string_view text, uint16_t flags);

}  // namespace moldar::ui
