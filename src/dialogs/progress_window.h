// ProgressWindow: the running record count of a whole-file operation, a
// 28 x 3 window centred on the desktop that cannot be moved, resized,
// closed or zoomed, reading "Records so far <n>". The bulk operations of
// the file object report to it (record::ProgressSink).
//
// No events are handled while an operation runs, so the window shows its
// count on the terminal itself: at once for the first count, then at most
// every kRefreshMs milliseconds.
#pragma once

#include <cstdint>
#include <string>

#include "record/progress_sink.h"

namespace moldar::ui {
class Program;
}

namespace moldar::dialogs {

class TextGridWindow;

class ProgressWindow : public record::ProgressSink {
 public:
  static constexpr uint64_t kRefreshMs = 50;

  // Builds the window, puts it on the program's desktop and shows 0. When
  // the window cannot be built the count is kept but not shown.
  ProgressWindow(ui::Program& program, std::string title);
  // Done, when not done yet.
  ~ProgressWindow() override;
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void ShowCount(int32_t count) override;
  // Takes the window off the desktop and destroys it.
  void Done();

  int32_t Count() const { return count_; }
  // The window while it is shown, else nullptr.
  TextGridWindow* Window() const { return window_; }

 private:
  ui::Program& program_;
  TextGridWindow* window_ = nullptr;
  int32_t count_ = 0;
  bool shown_once_ = false;
  uint64_t last_refresh_ = 0;
};

}  // namespace moldar::dialogs
