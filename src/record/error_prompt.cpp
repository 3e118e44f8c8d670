/*
 * Puts a failed call into words and turns the user's answer into a verdict for the policy. Run
 * hands the text to the Ask of a derived class; only a retry raises the count, and only a cancel
 * clears it.
 */
#include "record/error_prompt.h"

#include <algorithm>
#include <cstdint>

#include "record/record_manager_call.h"
#include "record/sound.h"

namespace moldar::record {

bool ErrorPrompt::WaitBeforeRetry(const RetryWait& wait) {
  // The cap comes before the narrowing: a wait of 70000 would otherwise wrap round to 4464.
  Delay(static_cast<uint16_t>(std::min<uint32_t>(wait.wait_ms, UINT16_MAX)));
  return true;
}

ErrorRetryText MakeErrorRetryText(int16_t status, std::string_view status_text, std::string_view operation_name,
                                  std::string_view file_name, uint16_t tries, std::string_view detail) {
  ErrorRetryText text;
  text.title.append(" ").append(file_name).append(" - Record Manager Error # ").append(std::to_string(status));
  text.body.append("Operation: ").append(operation_name).append("\r");
  text.body.append("Error    : ").append(status_text).append("\r");
  // Counts the attempt that just failed as well, so the first report shows 1 while tries is still
  // 0.
  text.body.append("Trys     : ").append(std::to_string(static_cast<unsigned>(tries) + 1));
  if (!detail.empty()) text.body.append("\rDetail   : ").append(detail.substr(0, kMaxDetailLength));
  return text;
}

uint8_t TriesCountingPrompt::Run(int16_t status, std::string_view status_text, uint8_t /*operation*/,
                                 std::string_view operation_name, std::string_view file_name) {
  Beep();
  switch (Ask(MakeErrorRetryText(status, status_text, operation_name, file_name, tries_, LastCallDetail(status)))) {
    case Answer::kTryAgain:
      ++tries_;
      return kPromptTryAgain;
    case Answer::kCancel:
      tries_ = 0;
      return kPromptGiveUp;
    case Answer::kUnavailable:
      break;
  }
  return kPromptGiveUp;
}

}  // namespace moldar::record
