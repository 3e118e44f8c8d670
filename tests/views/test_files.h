// The view tests' record files (the numbered file of the shared test
// support) and a policy that counts and watches the calls the views make.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "record/error_policy.h"
#include "record/keyed_file.h"
#include "support/record_files.h"
#include "support/scratch_directory.h"

namespace moldar::views::testing {

using test_support::CreateNumberedFile;
using test_support::kNumberedRecordLength;
using test_support::NumberOfLine;
using test_support::ScratchDirectory;

// Counts every record-manager call of the file objects that use it, keeps
// the statuses the user would have been shown, and lets a test look at the
// program at each call.
class WatchingPolicy : public record::ErrorPolicy {
 public:
  WatchingPolicy() { SetRetryDelay(0); }

  int calls = 0;
  std::vector<int16_t> reported;
  std::function<void()> on_call;

  bool ShouldRetry(int16_t status, uint8_t operation, std::string_view file_name) override {
    ++calls;
    if (on_call) on_call();
    return ErrorPolicy::ShouldRetry(status, operation, file_name);
  }
  uint8_t Report(int16_t status, uint8_t, std::string_view) override {
    reported.push_back(status);
    return record::kPromptGiveUp;
  }
};

}  // namespace moldar::views::testing
