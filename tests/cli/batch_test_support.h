// Running the real `moldar` binary as a child process, and the files the
// batch tests work on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace moldar::cli::testing {

// The exit code (128 + the signal that ended it) and what it wrote.
using Outcome = test_support::ChildResult;

// A fresh directory for the running test; removed when it ends.
class Scratch : public test_support::TempDir {
 public:
  // Runs `moldar ARGS...` in this directory with `input` on standard input
  // and `env` added to an environment without MOLDAR_OWNER.
  Outcome Moldar(const std::vector<std::string>& args, const std::string& input = "",
                 const std::map<std::string, std::string>& env = {}) const;

  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
};

// One entry of a sequential file per record, and the end mark.
std::string SequentialFile(const std::vector<std::string>& records);

}  // namespace moldar::cli::testing
