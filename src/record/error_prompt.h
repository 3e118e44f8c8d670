// What the error policy asks when the user must decide about a failed
// record-manager call: the interface the policy reports through, the text
// such a report carries and the tries count every such prompt keeps. Which
// screen, if any, shows the report is the business of the layer that
// installs the prompt (the application installs its error dialog).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace moldar::record {

// Answers of Run.
inline constexpr uint8_t kPromptTryAgain = 2;
inline constexpr uint8_t kPromptGiveUp = 1;

// One wait before an automatic retry of a call that found a lock held by
// another program (84: a record, 85: the file).
struct RetryWait {
  int16_t status = 0;
  std::string_view operation_name;
  std::string_view file_name;
  uint16_t attempt = 1;  // the retry that follows the wait, 1 .. limit
  uint16_t limit = 1;
  uint32_t wait_ms = 0;         // this wait
  uint32_t later_waits_ms = 0;  // the waits before the retries after this one
  std::string_view detail;      // what the record manager said of the lock, or empty
};

class ErrorPrompt {
 public:
  virtual ~ErrorPrompt() = default;

  // Waits before an automatic retry. True when the wait ran out and the
  // call is to be issued again; false when the user stopped waiting (the
  // failure is then reported as it stands). This one just sleeps.
  virtual bool WaitBeforeRetry(const RetryWait& wait);

  // Shows the failure; kPromptTryAgain to issue the call again,
  // kPromptGiveUp otherwise. `file_name` is empty for operations without a
  // file.
  virtual uint8_t Run(int16_t status, std::string_view status_text, uint8_t operation, std::string_view operation_name,
                      std::string_view file_name) = 0;
};

// The title and the text lines of a failed call's report, as the error
// dialog shows them.
struct ErrorRetryText {
  std::string title;  // " " + file name + " - Record Manager Error # " + status
  // "Operation: ...", "Error    : ...", "Trys     : N", CR-separated; then
  // "Detail   : ..." when the engine said what failed beneath the status.
  std::string body;
};

// The detail line's text is cut to what the error dialog's line holds.
inline constexpr size_t kMaxDetailLength = 65;

ErrorRetryText MakeErrorRetryText(int16_t status, std::string_view status_text, std::string_view operation_name,
                                  std::string_view file_name, uint16_t tries, std::string_view detail = {});

// A prompt that keeps the tries count: the number of times the user chose
// to try again since the last time they gave up. It survives from one
// report to the next, across files and operations. Run beeps, builds the
// text with tries + 1 and hands it to Ask.
class TriesCountingPrompt : public ErrorPrompt {
 public:
  enum class Answer { kTryAgain, kCancel, kUnavailable };

  uint8_t Run(int16_t status, std::string_view status_text, uint8_t operation, std::string_view operation_name,
              std::string_view file_name) final;

  uint16_t Tries() const { return tries_; }

 protected:
  // Shows the text and waits for the user. kUnavailable when the prompt
  // could not be shown at all; the tries count then stays as it was.
  virtual Answer Ask(const ErrorRetryText& text) = 0;

 private:
  uint16_t tries_ = 0;
};

}  // namespace moldar::record
