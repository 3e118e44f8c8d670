// Helpers shared by the record tests: a prompt that
// answers from a script, and running this test program as a child.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "record/error_prompt.h"
#include "support/scratch_directory.h"

namespace moldar::record::testing {

// A fresh, empty directory for the running test.
using test_support::ScratchDirectory;

// Answers from a script (give up when it runs out) and records the text
// the error dialog would show, without its beep.
class ScriptedPrompt : public ErrorPrompt {
 public:
  std::deque<uint8_t> answers;
  std::vector<ErrorRetryText> shown;

  uint8_t Run(int16_t status, std::string_view status_text, uint8_t operation, std::string_view operation_name,
              std::string_view file_name) override;

  // "Operation: ..." and "Error    : ..." of the last text shown.
  std::string LastOperation() const;
  std::string LastError() const;
};

// Runs this test program again with `filter` as its gtest filter and the
// extra environment `env` ("NAME=value" entries) plus
// MOLDAR_RECORD_CHILD=1; returns its exit status (0 when its tests passed).
int RunChild(const std::string& filter, const std::vector<std::string>& env);

// True inside such a child.
bool InChild();

}  // namespace moldar::record::testing
