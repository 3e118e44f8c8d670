// The retry-or-report decision made after every record-manager call.
//
// When a failure needs the user's answer the policy asks its ErrorPrompt,
// which the caller installs: the application puts its error dialog here,
// the batch commands and the tests a prompt of their own or none. The
// record layer never shows anything itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "record/error_prompt.h"
#include "record/error_status_set.h"

namespace moldar::record {

class ErrorPolicy {
 public:
  // Statuses 1 to 8 and 10 to 122 are errors; `prompt` may be null, and
  // then the user is never asked.
  explicit ErrorPolicy(ErrorPrompt* prompt = nullptr);
  virtual ~ErrorPolicy() = default;
  ErrorPolicy(const ErrorPolicy&) = delete;
  ErrorPolicy& operator=(const ErrorPolicy&) = delete;

  // Asks the user; kPromptTryAgain (2) or kPromptGiveUp (1). Without a
  // prompt the answer is 1. Resets the automatic retry count.
  virtual uint8_t Report(int16_t status, uint8_t operation, std::string_view file_name);

  // Called after every call: true to issue the identical call again.
  // Statuses outside the error set pass; 84 and 85 are first retried
  // automatically, after a wait of the retry delay, up to the limit (the
  // prompt's WaitBeforeRetry waits, and may be told to stop: the status
  // then goes to Report at once); any other error goes to Report.
  virtual bool ShouldRetry(int16_t status, uint8_t operation, std::string_view file_name);

  virtual std::string_view StatusText(int16_t status) const;
  virtual std::string_view OperationName(int16_t operation) const;

  void AddErrorStatuses(const ErrorStatusSet& set) { error_statuses_ |= set; }
  void RemoveErrorStatuses(const ErrorStatusSet& set) { error_statuses_ -= set; }
  const ErrorStatusSet& ErrorStatuses() const { return error_statuses_; }

  uint16_t AutomaticRetries() const { return automatic_retries_; }
  uint16_t AutomaticRetryLimit() const { return automatic_retry_limit_; }
  uint16_t RetryDelay() const { return retry_delay_; }
  void SetRetryDelay(uint16_t units) { retry_delay_ = units; }
  ErrorPrompt* Prompt() const { return prompt_; }
  void SetPrompt(ErrorPrompt* prompt) { prompt_ = prompt; }

 private:
  uint16_t automatic_retries_ = 0;
  uint16_t automatic_retry_limit_ = 5;
  uint16_t retry_delay_ = 5000;
  ErrorStatusSet error_statuses_;
  ErrorPrompt* prompt_ = nullptr;
};

}  // namespace moldar::record
