// The dialog that shows a failed record-manager call and asks whether to
// try it again: 80 columns by 8 rows, centred on the desktop, titled with
// the file name and the status, the operation, the error and the tries
// count in three lines, and the buttons "Try Again" (the default) and
// "Cancel".
#pragma once

#include <memory>

#include "record/error_prompt.h"

namespace moldar::ui {
class Dialog;
class Program;
}  // namespace moldar::ui

namespace moldar::record {

class ErrorRetryDialog : public TriesCountingPrompt {
 public:
  // Runs on `program`, or on the program running at the time when null.
  explicit ErrorRetryDialog(ui::Program* program = nullptr) : program_(program) {}

 protected:
  Answer Ask(const ErrorRetryText& text) override;

 private:
  ui::Program* program_;
};

// The dialog as it is shown, not yet inserted anywhere.
std::unique_ptr<ui::Dialog> BuildErrorRetryDialog(const ErrorRetryText& text);

}  // namespace moldar::record
