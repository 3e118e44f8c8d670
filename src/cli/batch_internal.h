// What the batch commands share: their arguments, the error policy that
// keeps the last failure, opening with the owner, progress on stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record/error_policy.h"
#include "record/keyed_file.h"
#include "record/progress_sink.h"

namespace moldar::cli {

struct BatchArgs {
  std::string command;
  std::vector<std::string> positional;
  bool json = false;
  bool quiet = false;
  std::optional<std::string> layout;
  std::optional<std::string> format;
  std::optional<int> key;
};

// Never asks anyone; retries 84 and 85 a few times, and remembers the
// last failure so that the message can name it.
class BatchPolicy : public record::ErrorPolicy {
 public:
  BatchPolicy();
  uint8_t Report(int16_t status, uint8_t operation, std::string_view file_name) override;
  int16_t last_status = 0;
  uint8_t last_operation = 0;
  std::string last_file;
};

// Prints "moldar COMMAND: message" on stderr.
void Complain(const BatchArgs& args, const std::string& message);
// "status N: text".
std::string StatusMessage(int status);
// True, after "SUBJECT: status N: text", when the file's last call failed.
bool CallFailed(const BatchArgs& args, const record::KeyedFile& file, const std::string& subject);

// Opens `file` (initialised with its name and policy) in `mode`, with the
// owner from MOLDAR_OWNER, or asked for without echo when stdin is a
// terminal and the file wants one. False after a message.
bool OpenWithOwner(const BatchArgs& args, record::KeyedFile& file, int16_t mode);

// Counts on stderr (count, rate, time left when the total is known),
// only when stderr is a terminal and --quiet was not given.
class StderrProgress : public record::ProgressSink {
 public:
  StderrProgress(const BatchArgs& args, std::string what, uint64_t total);
  ~StderrProgress() override;
  void ShowCount(int32_t count) override;
  int32_t LastCount() const { return last_count_; }
  void Finish();

 private:
  bool enabled_ = false;
  bool shown_ = false;
  std::string what_;
  uint64_t total_ = 0;
  int32_t last_count_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_shown_;
};

int RunExport(const BatchArgs& args);
int RunImport(const BatchArgs& args);

}  // namespace moldar::cli
