// One record-manager file: its name, position block, data and key buffers,
// key segment table, the status of the last call and the error policy
// consulted after each call.
//
// Every call goes through CallRecordManager inside the retry loop: the
// status is stored, the policy's ShouldRetry is asked, and while it says
// yes the identical call is issued again. Without a policy nothing is
// retried.
//
// Some calls are refused before they reach the engine, with the status
// reported through the policy as if the engine had given it:
//  - 11 when a file name is longer than kMaxFileNameLength bytes or holds a
//    zero byte (names are never cut to a different name);
//  - 3 when the operation needs the data or key buffer and the object holds
//    none (never opened, or Done after a failed Close);
//  - 22 when the length to send would pass the end of the data buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/error_policy.h"
#include "record/error_status_set.h"
#include "record/file_layout.h"
#include "record/key_table.h"

namespace moldar::record {

class ProgressSink;

// What a whole-file operation did. A record counts as stored only once it
// is on disk: Recover and Load commit their inserts in steps, so a failure
// loses no more than the step in progress, and Save syncs its output.
struct BulkOutcome {
  // 0, a record-manager status, one of the system's own (120 to 122), or
  // a DOS I/O error code when `dos_error` is set.
  uint16_t status = 0;
  bool dos_error = false;
  // Records safely in the target: inserted and committed (Recover, Load),
  // or entries written and synced (Save).
  int32_t stored = 0;
  // Steps of the source's walk that could not read a record (Recover, Save).
  int32_t unread = 0;
  // Load: the number, from 1, of the first entry of the input that is not
  // stored; 0 when every entry was.
  int32_t stopped_at_entry = 0;

  bool Ok() const { return status == 0; }
};

// Why an operation failed, for a message: the status's text, or the DOS
// error's.
std::string BulkFailureText(const BulkOutcome& outcome);

inline constexpr size_t kPositionBlockSize = RM_POSITION_BLOCK_SIZE;
inline constexpr size_t kMaxFileNameLength = 255;

// The system's own statuses, beside the record manager's out of memory
// (RM_STATUS_OUT_OF_MEMORY, 120).
inline constexpr int16_t kStatusSameFile = 121;
inline constexpr int16_t kStatusBadLengthField = 122;

// The data buffer size for files of variable-length records; the setup
// file and the Change Buffer Size command set it.
inline uint16_t BufferSize = 16384;

struct RecordManagerVersion {
  uint16_t version = 0;
  uint16_t revision = 0;
  uint8_t product = 0;
};

// What Check File reports: the file's commit number (raised by every
// commit, so that two equal numbers mean nothing changed in between), its
// records and pages, and with a full check the problems found.
struct FileCheck {
  uint64_t commit_number = 0;
  uint32_t records = 0;
  uint32_t pages = 0;
  uint32_t problem_count = 0;  // may exceed problems.size() when the texts did not fit
  std::vector<std::string> problems;
};

class KeyedFile {
 public:
  KeyedFile();
  KeyedFile(std::string_view name, ErrorPolicy* policy, uint8_t* data_buffer = nullptr, uint16_t data_buffer_size = 0);
  // Closes a file still open, without asking the policy, then Done.
  virtual ~KeyedFile();
  KeyedFile(const KeyedFile&) = delete;
  KeyedFile& operator=(const KeyedFile&) = delete;

  // Starts over with `name` (a file still open is closed first, without
  // asking the policy). A null `data_buffer` means the object allocates
  // its own in Open; otherwise the caller's buffer of `data_buffer_size` bytes
  // is used for the object's whole life. A name that is too long leaves
  // status 11.
  void Init(std::string_view name, ErrorPolicy* policy, uint8_t* data_buffer = nullptr, uint16_t data_buffer_size = 0);
  // Frees the key buffer and an owned data buffer; does not close the file.
  void Done();

  // --- File (keyed_file.cpp) ---
  // Opens the file with `owner` (at most its first 8 characters are sent)
  // and learns its layout. Already open: nothing happens.
  void Open(int16_t open_mode, std::string_view owner);
  // Appends a segment to the key table for Create (at most 24).
  void AddKeySegment(uint16_t position, uint16_t length, uint16_t flags, uint8_t key_type, uint8_t null_value);
  void SetCollatingSequenceFile(std::string_view name);
  // Creates the file from the key table; does not open it.
  void Create(uint16_t file_flags, uint16_t record_length, uint16_t page_size, uint16_t preallocation,
              int16_t create_mode);
  // Creates the file from a whole definition (`length` bytes of `file_spec`,
  // as Stat returns it); does not open it.
  void CreateFromSpec(const FileSpecBuffer& file_spec, uint16_t length, int16_t create_mode);
  void Close();
  // The file's definition into `buffer`; the data length becomes the
  // length returned.
  void Stat(FileSpecBuffer& buffer);
  // The file's state, and with `full` a check that its pages, records and
  // key entries agree. The status is 0 when the check ran, damage or not.
  void CheckFile(bool full, FileCheck* check);
  // The pages this process holds changed for the open transaction or
  // batch, and the most pages the cache holds; false (nothing shown, the
  // status left as it was) where the record manager does not tell.
  bool CacheUse(uint32_t* changed_pages, uint32_t* cache_pages);

  bool IsOpen() const { return open_; }
  int16_t Status() const { return status_; }
  // k becomes the current key number unless it is above the key count.
  void SetKeyNumber(int16_t k);
  void SetRecordLength(uint16_t n) { record_length_ = n; }
  // The data length, as the data buffer window changes it; at most the
  // data buffer size.
  void SetDataLength(uint16_t n);
  void ClearDataBuffer();
  void ClearKeyBuffer();
  void AddErrorStatuses(const ErrorStatusSet& set);
  void RemoveErrorStatuses(const ErrorStatusSet& set);

  // --- Records (record_operations.cpp) ---
  void GetRecord(int16_t operation, int16_t lock_bias);
  void GetDirect(int32_t position, int16_t lock_bias);
  // The current record's position, or -1 when the call fails.
  int32_t GetPosition();
  // Sends the record length; for files of variable-length records the
  // record length first becomes the current data length.
  void Insert();
  void Update();
  void Delete();
  void BeginTransaction();
  void EndTransaction();
  void AbortTransaction();
  // Releases the single-record lock (bias up to 200) or every
  // multiple-record lock (above 200).
  void Unlock(int16_t lock_bias);
  void SetOwner(std::string_view owner, int16_t access_mode);
  void ClearOwner();
  // Meaningful only when Status() is 0.
  RecordManagerVersion GetVersion();
  void StopRecordManager();
  void ResetRecordManager();

  // --- Whole files (bulk_operations.cpp) ---
  void CloneTo(std::string_view new_name, int16_t create_mode);
  BulkOutcome Recover(std::string_view new_name, ProgressSink* progress);
  BulkOutcome SaveToSequential(std::string_view file_name, ProgressSink* progress);
  BulkOutcome LoadFromSequential(std::string_view file_name, ProgressSink* progress);

  // --- Fields other parts read ---
  const std::string& Name() const { return name_; }
  const std::string& CollatingSequenceFileName() const { return collating_file_name_; }
  uint8_t* DataBuffer() { return data_buffer_; }
  const uint8_t* DataBuffer() const { return data_buffer_; }
  uint16_t DataBufferSize() const { return data_buffer_size_; }
  bool OwnsDataBuffer() const { return owns_data_buffer_; }
  uint16_t DataLength() const { return data_length_; }
  // The data buffer window edits the data length in place.
  uint16_t* DataLengthPointer() { return &data_length_; }
  uint16_t RecordLength() const { return record_length_; }
  uint8_t* KeyBuffer() { return key_buffer_.get(); }
  const uint8_t* KeyBuffer() const { return key_buffer_.get(); }
  // Total length of the longest key: the key buffer's size.
  uint16_t LongestKey() const { return longest_key_; }
  uint8_t SegmentCount() const { return segment_count_; }
  int16_t CurrentKeyNumber() const { return current_key_number_; }
  uint8_t KeyCount() const { return key_count_; }
  ErrorPolicy* Policy() const { return policy_; }
  std::span<const KeySegmentEntry> KeySegments() const { return std::span(key_segments_).first(segment_count_); }
  std::span<const uint8_t, kPositionBlockSize> PositionBlock() const { return position_block_; }
  bool VariableLengthRecords() const { return variable_length_; }
  bool KeysFromStat() const { return keys_from_stat_; }

 private:
  // Issues attempt() until the policy says no; the status stays in status_.
  template <typename Attempt>
  void RetryLoop(uint8_t report_operation, std::string_view report_name, Attempt attempt) {
    for (;;) {
      status_ = attempt();
      if (policy_ == nullptr || !policy_->ShouldRetry(status_, report_operation, report_name)) return;
    }
  }
  // Sets `status` without a call and lets the policy report it.
  void Refuse(int16_t status, uint8_t report_operation, std::string_view report_name);
  bool RefuseWithoutBuffers(uint8_t report_operation);
  bool AllocateBuffers();
  void Reset();
  void CloseQuietly();

  std::string name_;
  std::string collating_file_name_;
  uint8_t* data_buffer_ = nullptr;
  uint16_t data_buffer_size_ = 0;
  bool owns_data_buffer_ = false;
  uint16_t data_length_ = 0;
  uint16_t record_length_ = 0;
  std::unique_ptr<uint8_t[]> key_buffer_;
  uint16_t longest_key_ = 0;
  uint8_t segment_count_ = 0;
  int16_t current_key_number_ = 0;
  uint8_t key_count_ = 0;
  int16_t status_ = 0;
  bool open_ = false;
  ErrorPolicy* policy_ = nullptr;
  std::array<KeySegmentEntry, kMaxKeySegments> key_segments_{};
  std::array<uint8_t, kPositionBlockSize> position_block_{};
  bool variable_length_ = false;
  bool keys_from_stat_ = true;

  std::unique_ptr<uint8_t[]> owned_data_buffer_;
  uint32_t running_key_length_ = 0;  // of the key AddKeySegment is defining
};

}  // namespace moldar::record
