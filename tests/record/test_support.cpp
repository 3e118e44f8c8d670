#include "test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace moldar::record::testing {

std::string ScriptedPrompt::LastOperation() const {
  if (shown.empty()) return "";
  const std::string& b = shown.back().body;
  return b.substr(0, b.find('\r'));
}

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
  std::vector<std::string> strings;
  for (char** e = environ; *e != nullptr; ++e) strings.emplace_back(*e);
  for (const std::string& e : env) strings.push_back(e);
  strings.emplace_back("MOLDAR_RECORD_CHILD=1");
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter_arg = "--gtest_filter=" + filter;
  char* argv[] = {self.data(), filter_arg.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool InChild() { return std::getenv("MOLDAR_RECORD_CHILD") != nullptr; }

}  // namespace moldar::record::testing
