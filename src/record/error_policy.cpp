/*
 * Sorts each status three ways: outside the error set it passes, a record or file in use is waited
 * for and retried, and the rest goes to the prompt. One retry count is shared by all files and
 * operations. It grows over successive ShouldRetry calls and returns to zero on a status outside
 * the set or on a report, so the caller must pass in successful calls too.
 */
#include "record/error_policy.h"

#include "record/record_manager_call.h"
#include "record/sound.h"
#include "record/status_text.h"
#include "record_manager.h"

namespace moldar::record {

ErrorPolicy::ErrorPolicy(ErrorPrompt* prompt) : error_statuses_(ErrorStatusSet::Range(1, 122)), prompt_(prompt) {
  error_statuses_.Remove(9);
}

uint8_t ErrorPolicy::Report(int16_t status, uint8_t operation, std::string_view file_name) {
  uint8_t result = kPromptGiveUp;
  if (prompt_) result = prompt_->Run(status, StatusText(status), operation, OperationName(operation), file_name);
  automatic_retries_ = 0;
  return result;
}

bool ErrorPolicy::ShouldRetry(int16_t status, uint8_t operation, std::string_view file_name) {
  if (!error_statuses_.Contains(status)) {
    automatic_retries_ = 0;
    return false;
  }
  if ((status == RM_STATUS_RECORD_IN_USE || status == RM_STATUS_FILE_IN_USE) &&
      automatic_retries_ < automatic_retry_limit_) {
    ++automatic_retries_;
    RetryWait wait;
    wait.status = status;
    wait.operation_name = OperationName(operation);
    wait.file_name = file_name;
    wait.attempt = automatic_retries_;
    wait.limit = automatic_retry_limit_;
    wait.wait_ms = retry_delay_;
    // Time still to come if the lock persists: on attempt 1 of 5 with a delay of 5000 this is 4 *
    // 5000 = 20000.
    wait.later_waits_ms = static_cast<uint32_t>(automatic_retry_limit_ - automatic_retries_) * retry_delay_;
    wait.detail = LastCallDetail(status);
    if (prompt_ == nullptr) {
      Delay(retry_delay_);
      return true;
    }
    if (prompt_->WaitBeforeRetry(wait)) return true;
    // The user stopped waiting: the failure is reported as it stands.
  }
  return Report(status, operation, file_name) == kPromptTryAgain;
}

std::string_view ErrorPolicy::StatusText(int16_t status) const { return record::StatusText(status); }

std::string_view ErrorPolicy::OperationName(int16_t operation) const { return record::OperationName(operation); }

}  // namespace moldar::record
