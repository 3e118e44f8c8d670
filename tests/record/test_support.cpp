/*
 * Stands in for the error dialog by keeping each text it is asked to show and answering from a
 * queue, and reruns the test binary with an environment mark by which the new process knows it is
 * a child.
 */
#include "test_support.h"

#include <cstdlib>
#include <iostream>

#include "support/child_process.h"

namespace moldar::record::testing {

std::string ScriptedPrompt::LastOperation() const {
  if (shown.empty()) return "";
  const std::string& b = shown.back().body;
  return b.substr(0, b.find('\r'));
}

// Takes what lies between the first and second CR of the body. With no second CR the count becomes
// huge and substr stops at the end of the text.
std::string ScriptedPrompt::LastError() const {
  if (shown.empty()) return "";
  const std::string& b = shown.back().body;
  const size_t first = b.find('\r') + 1;
  return b.substr(first, b.find('\r', first) - first);
}

uint8_t ScriptedPrompt::Run(int16_t status, std::string_view status_text, uint8_t, std::string_view operation_name,
                            std::string_view file_name) {
  shown.push_back(MakeErrorRetryText(status, status_text, operation_name, file_name, 0));
  if (answers.empty()) return kPromptGiveUp;
  const uint8_t a = answers.front();
  answers.pop_front();
  return a;
}

int RunChild(const std::string& filter, const std::vector<std::string>& env) {
  test_support::ChildOptions options;
  options.env = env;
  options.env.emplace_back("MOLDAR_RECORD_CHILD=1");
  options.merge_stderr = true;
  // /proc/self/exe is resolved in the forked child, which still runs this same binary, so no path
  // to it is needed.
  const test_support::ChildResult run =
      test_support::RunProgram({"/proc/self/exe", "--gtest_filter=" + filter}, options);
  // The child's own report, where a failing child says what went wrong.
  if (run.exit_code != 0) std::cout << run.out;
  return run.exit_code;
}

bool InChild() { return std::getenv("MOLDAR_RECORD_CHILD") != nullptr; }

}  // namespace moldar::record::testing
