/*
 * Carries a modal dialog from validation to disposal, so the caller must not touch it after the
 * call.
 */
#include "app/dialog_run.h"

#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/program.h"

namespace moldar::app {

uint16_t RunDialog(ui::Program& program, ui::Dialog* dialog, const std::function<void()>& prepare,
                   const std::function<void(uint16_t)>& read_back) {
  if (program.ValidView(dialog) == nullptr) return ui::cmCancel;
  if (prepare) prepare();
  ui::Group* host = program.GetDesktop();
  const uint16_t result = host != nullptr ? host->ExecView(dialog) : program.ExecView(dialog);
  // Runs after a cancel too, so read_back must check the result; Destroy follows because the
  // controls are gone afterwards.
  if (read_back) read_back(result);
  ui::View::Destroy(dialog);
  return result;
}

}  // namespace moldar::app
