#include "record/error_policy.h"

#include "record/sound.h"
#include "record/status_text.h"

namespace moldar::record {

ErrorPolicy::ErrorPolicy(ErrorPrompt* dialog) : errorStatuses_(ErrorStatusSet::Range(1, 122)), dialog_(dialog) {
  errorStatuses_.Remove(9);
}

uint8_t ErrorPolicy::Report(int16_t status, uint8_t operation, std::string_view fileName) {
  uint8_t result = kPromptGiveUp;
  if (dialog_) result = dialog_->Run(status, StatusText(status), operation, OperationName(operation), fileName);
  automaticRetries_ = 0;
  return result;
}

bool ErrorPolicy::ShouldRetry(int16_t status, uint8_t operation, std::string_view fileName) {
  if (!errorStatuses_.Contains(status)) {
    automaticRetries_ = 0;
    return false;
  }
  if ((status == 84 || status == 85) && automaticRetries_ < automaticRetryLimit_) {
    ++automaticRetries_;
    Delay(retryDelay_);
    return true;
  }
  return Report(status, operation, fileName) == kPromptTryAgain;
}

std::string_view ErrorPolicy::StatusText(int16_t status) const { return record::StatusText(status); }

std::string_view ErrorPolicy::OperationName(int16_t operation) const { return record::OperationName(operation); }

}  // namespace moldar::record
