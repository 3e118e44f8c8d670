/*
 * Shows a running count in a small text grid window and flushes it to the terminal itself,
 * throttled by a monotonic clock. The window is handed to the program; the raw pointer kept here
 * doubles as the sign that it is still shown, so after Done a new count is stored but not drawn.
 */
#include "dialogs/progress_window.h"

#include "dialogs/text_grid_window.h"
#include "platform/sys/clock.h"
#include "platform/ui/program.h"

namespace moldar::dialogs {

ProgressWindow::ProgressWindow(ui::Program& program, std::string title) : program_(program) {
  auto window = std::make_unique<TextGridWindow>(ui::Rect(0, 0, 28, 3), std::move(title), ui::kNoWindowNumber);
  window->options |= ui::OptionFlag::kCentered;
  window->flags = {};
  window_ = program_.InsertWindow(std::move(window));
  ShowCount(0);
}

ProgressWindow::~ProgressWindow() { Done(); }

void ProgressWindow::ShowCount(int32_t count) {
  count_ = count;
  if (window_ == nullptr) return;
  window_->WriteAt(0, 1, "Records so far " + std::to_string(count));
  const uint64_t now = sys::MonotonicMs();
  if (!shown_once_ || now - last_refresh_ >= kRefreshMs) {
    shown_once_ = true;
    last_refresh_ = now;
    program_.Flush();
  }
}

void ProgressWindow::Done() {
  if (window_ == nullptr) return;
  TextGridWindow* window = window_;
  window_ = nullptr;
  // Remove hands the window back as an owning pointer, which destroys it at the end of this
  // statement.
  if (ui::Group* owner = window->Owner()) std::unique_ptr<ui::View> closing = owner->Remove(window);
}

}  // namespace moldar::dialogs
