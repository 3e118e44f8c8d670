/*
 * Lays out a failure report as a modal dialog and maps the button pressed to an Answer. With no
 * program, no desktop or a dialog that is not valid, Ask returns kUnavailable, which the base
 * class treats as giving up without clearing its count.
 */
#include "record/error_retry_dialog.h"

#include "platform/ui/button.h"
#include "platform/ui/commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/program.h"
#include "platform/ui/static_text.h"

namespace moldar::record {

std::unique_ptr<ui::Dialog> BuildErrorRetryDialog(const ErrorRetryText& text) {
  auto dialog = ui::MakeCenteredDialog({80, 8}, text.title);
  ui::Rect inner = dialog->GetExtent();
  inner.a.x += 2;
  inner.a.y += 1;
  // Two columns off each side leave 76 of 80: the 11 characters of the detail label and 65 of
  // detail fill one line exactly.
  inner.b.x -= 2;
  inner.b.y -= 1;
  dialog->Make<ui::StaticText>(inner, text.body);
  auto* try_again = dialog->Make<ui::Button>(ui::Rect(23, 5, 37, 7), "Try ~A~gain", ui::cmOK, ui::ButtonFlag::kDefault);
  dialog->Make<ui::Button>(ui::Rect(43, 5, 57, 7), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  // Enter answers "Try Again": its button keeps the focus and the default role.
  dialog->SetCurrent(try_again);
  return dialog;
}

TriesCountingPrompt::Answer ErrorRetryDialog::Ask(const ErrorRetryText& text) {
  ui::Program* program = program_ != nullptr ? program_ : ui::Program::Current();
  if (program == nullptr || program->GetDesktop() == nullptr) return Answer::kUnavailable;
  std::unique_ptr<ui::Dialog> dialog = BuildErrorRetryDialog(text);
  if (!dialog->Valid(ui::cmValid)) return Answer::kUnavailable;
  return program->ExecuteDialog(std::move(dialog)) == ui::cmOK ? Answer::kTryAgain : Answer::kCancel;
}

}  // namespace moldar::record
