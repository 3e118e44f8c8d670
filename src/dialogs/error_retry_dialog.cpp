/*
 * Puts the record layer's two questions on the screen: whether to repeat a failed call, and
 * whether to go on waiting for a lock. Ask runs a modal dialog and maps its result to an answer.
 * WaitBeforeRetry instead puts a notice on the desktop and reads events in a loop of its own until
 * the time is up or the wait is stopped. Both look up the program at the time of the call and have
 * a way out when there is no desktop.
 */
#include "dialogs/error_retry_dialog.h"

#include <memory>

#include "platform/sys/clock.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/button.h"
#include "platform/ui/commands.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/program.h"
#include "platform/ui/static_text.h"

namespace moldar::dialogs {

using record::ErrorRetryText;
using record::RetryWait;
using record::TriesCountingPrompt;

std::unique_ptr<ui::Dialog> BuildErrorRetryDialog(const ErrorRetryText& text) {
  auto dialog = ui::MakeCenteredDialog({80, 8}, text.title);
  ui::Rect inner = dialog->GetExtent();
  inner.a.x += 2;
  inner.a.y += 1;
  inner.b.x -= 2;
  inner.b.y -= 1;
  dialog->Make<ui::StaticText>(inner, text.body);
  auto* try_again = dialog->Make<ui::Button>(ui::Rect(23, 5, 37, 7), "Try ~A~gain", ui::cmOK, ui::ButtonFlag::kDefault);
  dialog->Make<ui::Button>(ui::Rect(43, 5, 57, 7), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  // Enter answers "Try Again": its button keeps the focus and the default role.
  dialog->SetCurrent(try_again);
  return dialog;
}

// kUnavailable means that the question could not be put at all, which differs from the user's
// refusal. Once the dialog has run, any result other than cmOK counts as Cancel, so closing it
// never causes another try.
TriesCountingPrompt::Answer ErrorRetryDialog::Ask(const ErrorRetryText& text) {
  ui::Program* program = program_ != nullptr ? program_ : ui::Program::Current();
  if (program == nullptr || program->GetDesktop() == nullptr) return Answer::kUnavailable;
  std::unique_ptr<ui::Dialog> dialog = BuildErrorRetryDialog(text);
  if (!dialog->Valid(ui::cmValid)) return Answer::kUnavailable;
  return program->ExecuteDialog(std::move(dialog)) == ui::cmOK ? Answer::kTryAgain : Answer::kCancel;
}

namespace {

// Whole seconds, rounded up: "1 s" until the wait is over.
std::string Seconds(uint32_t ms) { return std::to_string((ms + 999) / 1000) + " s"; }

constexpr int kWaitWidth = 60;
constexpr int kWaitHeight = 9;

}  // namespace

// Status 84 is worded as a locked record, any other status as a file in use. Seconds rounds up, so
// 1 ms still reads "1 s" and 1001 ms reads "2 s".
std::string RetryWaitText(const RetryWait& wait, uint32_t left_ms) {
  std::string text;
  text += wait.status == 84 ? "A record of " : "The file ";
  text += wait.file_name.empty() ? std::string_view("(no name)") : wait.file_name;
  text += wait.status == 84 ? " is locked" : " is in use";
  text += ui::kLineBreak;
  text += "by another program (status " + std::to_string(wait.status) + ").";
  text += ui::kLineBreak;
  text += "Operation: ";
  text += wait.operation_name;
  text += ui::kLineBreak;
  if (!wait.detail.empty()) {
    // Cut to 56 characters, the width of the text inside the 60-column notice, so that the detail
    // keeps to one row and the lines below it stay in view.
    text += wait.detail.substr(0, static_cast<size_t>(kWaitWidth - 4));
    text += ui::kLineBreak;
  }
  // The second figure adds the waits still to come after this one. With 1500 ms left and 3000 ms
  // of later waits it reads "in 2 s, giving up in 5 s".
  text += "Try " + std::to_string(wait.attempt) + " of " + std::to_string(wait.limit) + " in " + Seconds(left_ms) +
          ", giving up in " + Seconds(left_ms + wait.later_waits_ms) + ".";
  text += ui::kLineBreak;
  text += "Esc stops waiting.";
  return text;
}

bool ErrorRetryDialog::WaitBeforeRetry(const RetryWait& wait) {
  ui::Program* program = program_ != nullptr ? program_ : ui::Program::Current();
  ui::Desktop* desktop = program != nullptr ? program->GetDesktop() : nullptr;
  if (desktop == nullptr) return record::ErrorPrompt::WaitBeforeRetry(wait);
  auto owned = std::make_unique<ui::Dialog>(ui::Rect(0, 0, kWaitWidth, kWaitHeight), "Waiting");
  owned->options |= ui::OptionFlag::kCentered;
  // The notice only informs, so it is made unselectable and leaves the current window as it is.
  // MakeFirst below brings it to the front instead.
  owned->options &= ~(ui::OptionFlag::kSelectable | ui::OptionFlag::kTopSelect);
  owned->flags = {};
  auto* shown =
      owned->Make<ui::StaticText>(ui::Rect(2, 1, kWaitWidth - 2, kWaitHeight - 1), RetryWaitText(wait, wait.wait_ms));
  ui::Dialog* notice = desktop->Insert(std::move(owned));
  notice->MakeFirst();
  // Measured on the monotonic clock, so setting the system time neither stretches nor shortens the
  // wait.
  const uint64_t end = sys::MonotonicMs() + wait.wait_ms;
  bool go_on = true;
  for (;;) {
    const uint64_t now = sys::MonotonicMs();
    if (now >= end) break;
    const auto left = static_cast<uint32_t>(end - now);
    shown->SetText(RetryWaitText(wait, left));
    // This loop runs in place of the program's own, so it has to send the changed text to the
    // screen itself before it blocks in Read.
    program->Flush();
    ui::Event event;
    term::Size size;
    // Wake at least every 200 ms, and on the second's turn, to count down.
    const uint32_t to_next_second = left % 1000 == 0 ? 1000 : left % 1000;
    // With 2350 ms left the timeout is 200; with 2150 left it is 150, which ends at 2000, just as
    // the text turns from 3 s to 2 s. An exact multiple of 1000 counts as a full second, so the
    // timeout is never 0 and the loop does not spin.
    const auto timeout = static_cast<int>(std::min<uint32_t>({left, to_next_second, 200}));
    const ui::EventSource::Result r = program->Events().Read(event, timeout, &size);
    if (r == ui::EventSource::Result::kResize) {
      program->SetScreenSize(size.width, size.height);
    } else if (r == ui::EventSource::Result::kClosed) {
      // With the event source closed no Esc could arrive any more, so this ends the wait as Esc
      // does.
      go_on = false;
      break;
    } else if (r == ui::EventSource::Result::kEvent && event.what == ui::EventKind::kKeyDown &&
               event.key.code == text::kKeyEsc) {
      go_on = false;
      break;
    }
    // Other input is not for this wait: it is dropped, so that a key
    // pressed in impatience does not start a command once the call ends.
  }
  // Remove hands back ownership and reset destroys the notice with its text; `notice` and `shown`
  // must not be used after this.
  desktop->Remove(notice).reset();
  program->Flush();
  return go_on;
}

}  // namespace moldar::dialogs
