// The dialog that shows a failed record-manager call and asks whether to
// try it again: 80 columns by 8 rows, centred on the desktop, titled with
// the file name and the status, the operation, the error and the tries
// count in three lines, and the buttons "Try Again" (the default) and
// "Cancel".
//
// Before each automatic retry of a lock held by another program it shows
// the wait notice: which file, what is locked, the operation, the try and
// the seconds left, counted down; Esc stops waiting.
#pragma once

#include <memory>
#include <string>

#include "record/error_prompt.h"

namespace moldar::ui {
class Dialog;
class Program;
}  // namespace moldar::ui

namespace moldar::dialogs {

// The prompt the application installs in its error policy: the record layer
// asks through record::ErrorPrompt and never sees the screen.
class ErrorRetryDialog : public record::TriesCountingPrompt {
 public:
  // Runs on `program`, or on the program running at the time when null.
  explicit ErrorRetryDialog(ui::Program* program = nullptr) : program_(program) {}

  // Waits with the notice in front; false when Esc was pressed. Without a
  // desktop it just sleeps.
  bool WaitBeforeRetry(const record::RetryWait& wait) override;

 protected:
  Answer Ask(const record::ErrorRetryText& text) override;

 private:
  ui::Program* program_;
};

// The dialog as it is shown, not yet inserted anywhere.
std::unique_ptr<ui::Dialog> BuildErrorRetryDialog(const record::ErrorRetryText& text);

// The wait notice's text with `left_ms` of this wait still to go.
std::string RetryWaitText(const record::RetryWait& wait, uint32_t left_ms);

}  // namespace moldar::dialogs
