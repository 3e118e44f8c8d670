// Real record files for the view tests, made through the file object in a
// scratch directory under $MOLDAR_TEST_TMP, and a policy that counts and
// watches the calls the views make.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "record/error_policy.h"
#include "record/keyed_file.h"

namespace moldar::views::testing {

// A fresh, empty directory for the running test.
std::string ScratchDirectory();

// The numbered test file: 40-byte records, record i (1 .. count) holding
//   1..8    its number as 8 digits ("00000042"), key 0 (String, unique)
//   9..12   i * 7 as a 32-bit integer, key 1 (Integer, duplicates, descending)
//   13..40  "Record 42" padded with spaces
inline constexpr uint16_t kNumberedRecordLength = 40;
void CreateNumberedFile(const std::string& path, int count, int16_t open_mode = record::kOpenNormal);
// The record number at the start of a key browser line of that file.
int NumberOfLine(const std::string& line);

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
