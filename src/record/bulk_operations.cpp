// The whole-file operations of KeyedFile: Clone, Recover, Save to and
// Load from a sequential file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "record/keyed_file.h"
#include "record/progress_sink.h"
#include "record/record_manager_call.h"
#include "record/scratch_buffers.h"
#include "record/sequential_file.h"
#include "record/status_text.h"
#include "record_manager.h"

namespace moldar::record {
namespace {

// True when `other` names the file `name` names: the same text, or the
// same device and inode.
bool SameFile(const std::string& name, const std::string& other) {
  if (name == other) return true;
  struct stat a {
  }, b{};
  if (::stat(name.c_str(), &a) != 0 || ::stat(other.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A target a bulk operation must not write: the source itself, or a file
// the record manager keeps beside an open file (writing its journal or
// shared region would damage that file).
bool RefusedTarget(const std::string& source, const std::string& target) {
  return SameFile(source, target) || RecordManagerIsSideFile(target.c_str()) != 0;
}

bool SameFile(const std::string& name, int fd) {
  struct stat a {
  }, b{};
  if (::stat(name.c_str(), &a) != 0 || ::fstat(fd, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void Show(ProgressSink* progress, int32_t count) {
  if (progress != nullptr) progress->ShowCount(count);
}

void ShowEveryTenth(ProgressSink* progress, int32_t count) {
  if (count % 10 == 0) Show(progress, count);
}

// Walks a file in physical order. A step that fails on a damaged page
// stands on that page, so the next step goes past it: the walk goes on.
// Every such step passes at least one page of at least 512 bytes, so more
// failures in a row than the file has such pages mean the steps no longer
// move: the walk then ends with the status of the last one.
class PhysicalWalk {
 public:
  explicit PhysicalWalk(KeyedFile& file) : file_(file) {
    struct stat st {};
    const uint64_t bytes = ::stat(file.Name().c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    failure_limit_ = bytes / 512 + 2;
  }
  void First() { Step(RM_OP_STEP_FIRST); }
  void Next() { Step(RM_OP_STEP_NEXT); }
  bool Going() const { return file_.Status() != RM_STATUS_END_OF_FILE && failures_in_a_row_ <= failure_limit_; }

 private:
  void Step(int16_t operation) {
    file_.GetRecord(operation, RM_LOCK_NONE);
    failures_in_a_row_ = file_.Status() == 0 ? 0 : failures_in_a_row_ + 1;
  }

  KeyedFile& file_;
  uint64_t failure_limit_ = 0;
  uint64_t failures_in_a_row_ = 0;
};

// Commits the inserts of a bulk operation in steps of one transaction
// each, so that what is counted as stored is on disk, and a failure loses
// only the step in progress. Every step goes through the file's retry
// loop, so a failed commit is shown as it happens.
//
// The first step holds a few thousand records or 4 MiB of them; each
// later one as many as all the steps before it, as long as its changed
// pages fill at most half the record manager's cache. Each commit writes
// every page its step changed, and inserts in no particular key order
// change nearly every leaf of every index, so steps of a fixed few
// thousand records wrote the indexes again and again (a load of a million
// records spent three quarters of its time in commits); growing steps
// write them a few times, and a failure still keeps at least half of what
// was inserted before it. Where the record manager does not tell how full
// its cache is, every step is as small as the first.
class CommitSteps {
 public:
  explicit CommitSteps(KeyedFile& file) : file_(file) {}
  ~CommitSteps() {
    if (open_) file_.AbortTransaction();
  }
  CommitSteps(const CommitSteps&) = delete;
  CommitSteps& operator=(const CommitSteps&) = delete;

  // Opens a step; false when no transaction can begin (the file's status
  // says why: 37 when one is open already).
  bool Start() {
    file_.BeginTransaction();
    open_ = file_.Status() == 0;
    return open_;
  }
  // Counts one insert of `bytes` in the step; a full step is committed
  // and the next one opened. False when that failed.
  bool Added(size_t bytes) {
    ++pending_;
    pending_bytes_ += bytes;
    if (!StepFull()) return true;
    return Finish() == 0 && Start();
  }
  // Commits the step in progress; returns the status of doing so.
  int16_t Finish() {
    if (!open_) return 0;
    open_ = false;
    file_.EndTransaction();
    const int16_t status = file_.Status();
    if (status == 0) {
      committed_ += pending_;
      committed_bytes_ += pending_bytes_;
    }
    pending_ = 0;
    pending_bytes_ = 0;
    return status;
  }
  int32_t Committed() const { return committed_; }

 private:
  static constexpr int32_t kStepRecords = 4096;
  static constexpr size_t kStepBytes = size_t{4} << 20;
  // How often the cache is asked: an insert changes a few pages at most
  // (one per key and its data page, more when a node splits), so a step
  // overshoots its bound by a few hundred pages.
  static constexpr int32_t kProbeRecords = 128;

  bool StepFull() {
    if (cache_told_ && pending_ % kProbeRecords != 0) return false;
    if (cache_told_ || pending_ == kProbeRecords) {
      uint32_t changed = 0, cache = 0;
      cache_told_ = file_.CacheUse(&changed, &cache) && cache != 0;
      if (cache_told_ && changed >= cache / 2) return true;
    }
    if (!cache_told_) return pending_ >= kStepRecords || pending_bytes_ >= kStepBytes;
    return pending_ >= std::max(kStepRecords, committed_) || pending_bytes_ >= std::max(kStepBytes, committed_bytes_);
  }

  KeyedFile& file_;
  bool open_ = false;
  bool cache_told_ = false;
  int32_t pending_ = 0;
  size_t pending_bytes_ = 0;
  int32_t committed_ = 0;
  size_t committed_bytes_ = 0;
};

}  // namespace

void KeyedFile::CloneTo(std::string_view new_name, int16_t create_mode) {
  const std::string target(new_name);
  if (RefusedTarget(name_, target)) {
    status_ = kStatusSameFile;
    return;
  }
  if (!FileNameSendable(target)) {
    Refuse(RM_STATUS_INVALID_FILE_NAME, RM_OP_CREATE, target);
    return;
  }
  FileSpecBuffer file_spec{};
  Stat(file_spec);
  if (status_ != 0) return;
  const uint16_t length = data_length_;
  NameKeyBuffer key = MakeNameKey(target);
  RetryLoop(RM_OP_CREATE, target, [&] {
    std::array<uint8_t, kPositionBlockSize> position{};
    uint16_t sent = length;
    return CallRecordManager(RM_OP_CREATE, position.data(), file_spec.data(), &sent, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), create_mode);
  });
}

BulkOutcome KeyedFile::Recover(std::string_view new_name, ProgressSink* progress) {
  BulkOutcome outcome;
  const std::string target(new_name);
  if (RefusedTarget(name_, target)) {
    outcome.status = static_cast<uint16_t>(kStatusSameFile);
    return outcome;
  }
  CloneTo(target, RM_MODE_ACCELERATED);
  if (status_ != 0) {
    outcome.status = static_cast<uint16_t>(status_);
    return outcome;
  }

  auto copy = std::make_unique<KeyedFile>(target, policy_, data_buffer_, data_buffer_size_);
  copy->Open(RM_MODE_ACCELERATED, "");
  int16_t copy_status = copy->Status();
  int32_t count = 0;
  if (copy_status == 0) {
    CommitSteps steps(*copy);
    if (steps.Start()) {
      PhysicalWalk walk(*this);
      walk.First();
      while (walk.Going() && copy->Status() == 0) {
        if (status_ == 0) {
          // The length the source returned, so that the variable part of a
          // record reaches the new file too.
          copy->SetDataLength(data_length_);
          copy->SetRecordLength(data_length_);
          copy->Insert();
          if (copy->Status() != 0) break;
          ShowEveryTenth(progress, ++count);
          if (!steps.Added(data_length_)) break;
        } else {
          ++outcome.unread;
        }
        walk.Next();
      }
    }
    copy_status = copy->Status();
    const int16_t committed = steps.Finish();
    if (copy_status == 0) copy_status = committed;
    outcome.stored = steps.Committed();
    copy->Close();
    if (copy_status == 0) copy_status = copy->Status();
  }
  Show(progress, count);
  const int16_t result = status_ != 0 && status_ != RM_STATUS_END_OF_FILE ? status_ : copy_status;
  outcome.status = static_cast<uint16_t>(result);
  copy.reset();
  return outcome;
}

BulkOutcome KeyedFile::SaveToSequential(std::string_view file_name, ProgressSink* progress) {
  BulkOutcome outcome;
  const auto dos_failure = [&outcome](uint16_t code) {
    outcome.status = code;
    outcome.dos_error = true;
    return outcome;
  };
  const std::string target(file_name);
  if (RefusedTarget(name_, target)) {
    outcome.status = static_cast<uint16_t>(kStatusSameFile);
    return outcome;
  }
  if (!FileNameSendable(target)) {
    outcome.status = static_cast<uint16_t>(RM_STATUS_INVALID_FILE_NAME);
    return outcome;
  }
  // Opened without truncating first, so that the source is never cut
  // short when the target turns out to be the same file under another name.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return dos_failure(sys::DosErrorForOpen(errno, target));
  if (SameFile(name_, fd)) {
    ::close(fd);
    outcome.status = static_cast<uint16_t>(kStatusSameFile);
    return outcome;
  }
  struct stat st {};
  // Devices (a printer, /dev/null) are written as they are; only a regular
  // file is cut back to nothing.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
    const uint16_t error = sys::DosErrorFromErrno(errno, sys::IoOp::kWrite);
    ::close(fd);
    return dos_failure(error);
  }
  SequentialWriter out(fd);
  uint16_t dos_result = 0;
  int32_t count = 0;
  PhysicalWalk walk(*this);
  walk.First();
  while (walk.Going() && dos_result == 0) {
    if (status_ == 0) {
      dos_result = out.WriteEntry(data_buffer_, data_length_);
      if (dos_result == 0) ShowEveryTenth(progress, ++count);
    } else {
      ++outcome.unread;
    }
    if (dos_result == 0) walk.Next();
  }
  static constexpr uint8_t kEndMark[] = {0x1A};
  const uint16_t mark_result = out.Write(kEndMark, sizeof kEndMark);
  if (dos_result == 0) dos_result = mark_result;
  const uint16_t close_result = out.Close();  // syncs a regular file
  if (dos_result == 0) dos_result = close_result;
  Show(progress, count);
  if (status_ != 0 && status_ != RM_STATUS_END_OF_FILE) {
    outcome.status = static_cast<uint16_t>(status_);
    return outcome;
  }
  if (dos_result != 0) return dos_failure(dos_result);
  outcome.stored = count;
  return outcome;
}

BulkOutcome KeyedFile::LoadFromSequential(std::string_view file_name, ProgressSink* progress) {
  BulkOutcome outcome;
  const std::string source(file_name);
  const auto fail = [&](int16_t status) {
    outcome.status = static_cast<uint16_t>(status);
    return outcome;
  };
  if (SameFile(name_, source)) return fail(kStatusSameFile);
  if (!FileNameSendable(source)) return fail(RM_STATUS_INVALID_FILE_NAME);
  if (RefuseWithoutBuffers(RM_OP_INSERT)) return fail(status_);
  std::unique_ptr<uint8_t[]> staging(new (std::nothrow) uint8_t[kStagingBufferSize]);
  if (staging == nullptr) return fail(RM_STATUS_OUT_OF_MEMORY);
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    outcome.dos_error = true;
    outcome.stopped_at_entry = 1;
    outcome.status = sys::DosErrorForOpen(errno, source);
    return outcome;
  }
  FileByteSource bytes(fd);
  SequentialReader reader(bytes);
  CommitSteps steps(*this);
  if (!steps.Start()) return fail(status_);
  int32_t count = 0;
  bool bad_length = false;
  while (status_ == 0 && reader.DosError() == 0 && !reader.AtEnd()) {
    uint32_t length = 0;
    const auto entry = reader.Next(std::span(staging.get(), kStagingBufferSize), &length);
    if (entry == SequentialReader::Entry::kEndMark) continue;
    if (entry == SequentialReader::Entry::kReadError) break;
    if (entry == SequentialReader::Entry::kBadLength) {
      bad_length = true;
      break;
    }
    if (length > data_buffer_size_) {
      if (variable_length_) {
        // Cutting would store a different record: refused instead.
        Refuse(RM_STATUS_DATA_BUFFER_TOO_SHORT, RM_OP_INSERT, name_);
        break;
      }
      length = data_buffer_size_;  // fixed-length records: the rest lies past the record
    }
    std::memcpy(data_buffer_, staging.get(), length);
    SetRecordLength(static_cast<uint16_t>(length));
    data_length_ = static_cast<uint16_t>(length);
    Insert();
    if (status_ != 0) break;
    ShowEveryTenth(progress, ++count);
    if (!steps.Added(length)) break;
  }
  // The records inserted before a failure are committed all the same: they
  // stay, as the user guide says.
  const int16_t loop_status = status_;
  const int16_t committed = steps.Finish();
  status_ = loop_status != 0 ? loop_status : committed;
  outcome.stored = steps.Committed();
  Show(progress, count);
  if (bad_length) {
    outcome.status = static_cast<uint16_t>(kStatusBadLengthField);
  } else if (status_ != 0) {
    outcome.status = static_cast<uint16_t>(status_);
  } else if (reader.DosError() != 0) {
    outcome.status = reader.DosError();
    outcome.dos_error = true;
  }
  // Entries and records go one to one, so the first entry not stored
  // follows the stored ones.
  if (outcome.status != 0) outcome.stopped_at_entry = outcome.stored + 1;
  return outcome;
}

std::string BulkFailureText(const BulkOutcome& outcome) {
  if (outcome.dos_error) return std::string(sys::DosErrorText(outcome.status));
  switch (outcome.status) {
    case static_cast<uint16_t>(kStatusSameFile):
      return "The target is the source file";
    case static_cast<uint16_t>(kStatusBadLengthField):
      return "Bad length field in the input file";
    default:
      return std::string(StatusText(static_cast<int16_t>(outcome.status)));
  }
}

}  // namespace moldar::record
