/*
 * Runs one record-manager file through its life: naming, opening, learning its layout, creating,
 * checking and closing. Engine calls mostly pass through RetryLoop, which leaves the last status
 * in status_, so the code after a loop tests that field instead of a return value. Open is the
 * longest path: it sends the name, fetches the definition with Stat, fills or checks the key table
 * and then sizes the buffers. Keys given through AddKeySegment must be in place before Create,
 * which writes them into the definition. CloseQuietly and CacheUse call the engine directly and so
 * neither set the status nor ask the policy.
 */
#include "record/keyed_file.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "record/record_manager_call.h"
#include "record/scratch_buffers.h"
#include "record_manager.h"

namespace moldar::record {
bool FileNameSendable(std::string_view name) {
  return name.size() <= kMaxFileNameLength && name.find('\0') == std::string_view::npos;
}

// The copy is bounded by the key buffer, so an overlong name would be cut here. Callers therefore
// test FileNameSendable first.
NameKeyBuffer MakeNameKey(std::string_view name) {
  NameKeyBuffer key;
  const size_t n = std::min(name.size(), key.bytes.size());
  std::memcpy(key.bytes.data(), name.data(), n);
  return key;
}

// sodium_memzero is used because a plain memset on a buffer that is not read again may be
// optimised away.
void WipeBytes(void* data, size_t size) { sodium_memzero(data, size); }

KeyedFile::KeyedFile() { Reset(); }

KeyedFile::KeyedFile(std::string_view name, ErrorPolicy* policy, uint8_t* data_buffer, uint16_t data_buffer_size) {
  Init(name, policy, data_buffer, data_buffer_size);
}

KeyedFile::~KeyedFile() {
  CloseQuietly();
  Done();
}

// The engine's answer is dropped and the file counts as closed whatever it was, unlike Close,
// which keeps open_ set on failure. The position block must still be intact here, so Reset calls
// this before clearing it.
void KeyedFile::CloseQuietly() {
  if (!open_) return;
  ScratchBuffers s;
  CallRecordManager(RM_OP_CLOSE, position_block_.data(), s.data.data(), &s.data_length, s.key.data(),
                    static_cast<uint8_t>(s.key.size()), 0);
  open_ = false;
}

void KeyedFile::Reset() {
  // Starting over on a file still open would lose its position block, and
  // with it the engine's handle: it is closed first.
  CloseQuietly();
  Done();
  name_.clear();
  collating_file_name_.clear();
  data_buffer_ = nullptr;
  data_buffer_size_ = 0;
  owns_data_buffer_ = false;
  data_length_ = 0;
  record_length_ = 0;
  longest_key_ = 0;
  segment_count_ = 0;
  current_key_number_ = 0;
  key_count_ = 0;
  status_ = 0;
  open_ = false;
  policy_ = nullptr;
  key_segments_ = {};
  position_block_ = {};
  variable_length_ = false;
  // Until AddKeySegment says otherwise, Open takes the key table from the file's own definition.
  keys_from_stat_ = true;
  running_key_length_ = 0;
}

void KeyedFile::Init(std::string_view name, ErrorPolicy* policy, uint8_t* data_buffer, uint16_t data_buffer_size) {
  Reset();
  name_.assign(name);
  policy_ = policy;
  if (data_buffer == nullptr) {
    // data_buffer_ stays null until Open allocates, because the size depends on the record length
    // learned there.
    owns_data_buffer_ = true;
  } else {
    data_buffer_ = data_buffer;
    data_buffer_size_ = data_buffer_size;
  }
  // The name is kept even when it cannot be sent. The status set here does not block later calls,
  // so Open and Create test the name again.
  if (!FileNameSendable(name_)) status_ = RM_STATUS_INVALID_FILE_NAME;
}

// Deletes owned memory but merely forgets a caller's buffer. Zeroing the sizes keeps them in step
// with the missing buffers.
void KeyedFile::Done() {
  key_buffer_.reset();
  longest_key_ = 0;
  owned_data_buffer_.reset();
  data_buffer_ = nullptr;
  data_buffer_size_ = 0;
}

// The policy's answer is ignored: no call was made, so there is nothing to repeat.
void KeyedFile::Refuse(int16_t status, uint8_t report_operation, std::string_view report_name) {
  status_ = status;
  if (policy_ != nullptr) policy_->ShouldRetry(status_, report_operation, report_name);
}

// True means the operation was refused and reported, and the caller must stop; false means both
// buffers exist.
bool KeyedFile::RefuseWithoutBuffers(uint8_t report_operation) {
  if (data_buffer_ != nullptr && key_buffer_ != nullptr) return false;
  Refuse(RM_STATUS_FILE_NOT_OPEN, report_operation, name_);
  return true;
}

void KeyedFile::Open(int16_t open_mode, std::string_view owner) {
  if (open_) return;
  if (!FileNameSendable(name_)) {
    Refuse(RM_STATUS_INVALID_FILE_NAME, RM_OP_OPEN, name_);
    return;
  }
  NameKeyBuffer key = MakeNameKey(name_);
  FileSpecBuffer work{};
  const uint16_t owner_length = static_cast<uint16_t>(std::min<size_t>(owner.size(), RM_MAX_OWNER_NAME));
  RetryLoop(RM_OP_OPEN, name_, [&] {
    // Owner and length are set again for each attempt, since the engine gets writable pointers to
    // both and may have changed them.
    if (owner_length != 0) std::memcpy(work.data(), owner.data(), owner_length);
    uint16_t length = owner_length;
    return CallRecordManager(RM_OP_OPEN, position_block_.data(), work.data(), &length, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), open_mode);
  });
  // Clears the owner name before any return, failed opens included; Stat then reuses the same
  // buffer.
  WipeBytes(work.data(), work.size());
  open_ = status_ == 0;
  if (!open_) return;

  Stat(work);
  // The file stays open here with Stat's status, and the key table and buffers have not been set
  // up from it.
  if (status_ != 0) return;

  const FileSpecHeader header = ReadFileSpecHeader(work);
  // This keeps the low byte, so a count of 257 would become 1. The range check below uses the full
  // value and still refuses such a file.
  key_count_ = static_cast<uint8_t>(header.number_of_keys & 0xFF);
  variable_length_ = (header.file_flags & RM_FILE_VARIABLE_LENGTH) != 0;
  record_length_ = header.record_length;

  bool table_valid = header.number_of_keys <= kMaxKeys;
  if (table_valid && keys_from_stat_) {
    KeyTable table;
    // Stat left the returned length in data_length_, which bounds how far the segments are read.
    table_valid = ReadKeyTable(work, data_length_, header.number_of_keys, &table);
    if (table_valid) {
      key_segments_ = table.segments;
      segment_count_ = table.segment_count;
      longest_key_ = table.longest_key;
    }
  } else if (table_valid) {
    // Keys supplied by AddKeySegment are kept as they are; their longest length is the one thing
    // checked.
    table_valid = longest_key_ <= kMaxKeyLength;
  }
  if (!table_valid) {
    // Close comes first because it overwrites status_; the refusal must be the status the caller
    // finds.
    Close();
    Refuse(RM_STATUS_NOT_A_RECORD_FILE, RM_OP_OPEN, name_);
    return;
  }
  if (!AllocateBuffers()) Refuse(RM_STATUS_OUT_OF_MEMORY, RM_OP_OPEN, name_);
}

bool KeyedFile::AllocateBuffers() {
  if (owns_data_buffer_) {
    uint16_t size = variable_length_ ? BufferSize : record_length_;
    // With BufferSize 16384, a variable-length file with 100-byte records gets 16384 bytes, while
    // a fixed file with 2-byte records gets 4. A record length above BufferSize wins.
    size = std::max<uint16_t>({size, record_length_, 4});
    owned_data_buffer_.reset(new (std::nothrow) uint8_t[size]);
    data_buffer_ = owned_data_buffer_.get();
    data_buffer_size_ = data_buffer_ != nullptr ? size : 0;
    if (data_buffer_ == nullptr) return false;
  }
  // At least one byte, so that a file without keys still has a key buffer.
  key_buffer_.reset(new (std::nothrow) uint8_t[std::max<uint16_t>(longest_key_, 1)]);
  if (key_buffer_ == nullptr) return false;
  if (data_buffer_ != nullptr) std::memset(data_buffer_, ' ', data_buffer_size_);
  std::memset(key_buffer_.get(), ' ', std::max<uint16_t>(longest_key_, 1));
  return true;
}

// A key is counted when its last segment, the one without the segmented flag, arrives. Lengths 10
// (segmented) and 4 (not) make one key of 14 bytes.
void KeyedFile::AddKeySegment(uint16_t position, uint16_t length, uint16_t flags, uint8_t key_type,
                              uint8_t null_value) {
  keys_from_stat_ = false;
  if (segment_count_ >= kMaxKeySegments) return;
  running_key_length_ += length;
  key_segments_[segment_count_++] = KeySegmentEntry{position, length, flags, key_type, null_value};
  if ((flags & RM_KEY_SEGMENTED) == 0) {
    ++key_count_;
    // The sum is kept in 32 bits and capped: two segments of 40000 give 65535, where a 16-bit sum
    // would wrap to 14464 and look shorter.
    const uint16_t total = static_cast<uint16_t>(std::min<uint32_t>(running_key_length_, 0xFFFF));
    longest_key_ = std::max(longest_key_, total);
    running_key_length_ = 0;
  }
}

void KeyedFile::SetCollatingSequenceFile(std::string_view name) {
  collating_file_name_.assign(name);
  if (!FileNameSendable(collating_file_name_)) status_ = RM_STATUS_INVALID_FILE_NAME;
}

void KeyedFile::Create(uint16_t file_flags, uint16_t record_length, uint16_t page_size, uint16_t preallocation,
                       int16_t create_mode) {
  if (!FileNameSendable(name_) || !FileNameSendable(collating_file_name_)) {
    Refuse(RM_STATUS_INVALID_FILE_NAME, RM_OP_CREATE, name_);
    return;
  }
  FileSpecBuffer file_spec{};
  FileSpecHeader header;
  header.record_length = record_length;
  header.page_size = page_size;
  header.number_of_keys = key_count_;
  header.file_flags = file_flags;
  header.unused_pages = preallocation;
  WriteFileSpecHeader(header, file_spec);
  for (size_t i = 0; i < segment_count_; ++i) {
    const KeySegmentEntry& e = key_segments_[i];
    WriteKeySegmentSpec(KeySegmentSpec{e.position, e.length, e.flags, 0, e.type, e.null_value}, i, file_spec);
  }
  // Covers the header and the segments in use, so the collating sequence lands directly behind the
  // last segment.
  uint16_t length = static_cast<uint16_t>(kFileSpecHeaderSize + kKeySegmentSpecSize * segment_count_);
  if (!collating_file_name_.empty()) {
    if (std::FILE* f = std::fopen(collating_file_name_.c_str(), "rb")) {
      const size_t n = std::fread(file_spec.data() + length, 1, kCollatingSequenceSize, f);
      (void)n;  // a shorter file supplies what it has; the rest stays zero
      std::fclose(f);
      length = static_cast<uint16_t>(length + kCollatingSequenceSize);
      // Cleared once the file was opened, so a name still set after Create tells the caller that
      // no sequence was sent.
      collating_file_name_.clear();
    }
  }
  NameKeyBuffer key = MakeNameKey(name_);
  RetryLoop(RM_OP_CREATE, name_, [&] {
    uint16_t sent = length;
    return CallRecordManager(RM_OP_CREATE, position_block_.data(), file_spec.data(), &sent, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), create_mode);
  });
}

void KeyedFile::CreateFromSpec(const FileSpecBuffer& file_spec, uint16_t length, int16_t create_mode) {
  if (!FileNameSendable(name_)) {
    Refuse(RM_STATUS_INVALID_FILE_NAME, RM_OP_CREATE, name_);
    return;
  }
  FileSpecBuffer sent_spec = file_spec;
  NameKeyBuffer key = MakeNameKey(name_);
  RetryLoop(RM_OP_CREATE, name_, [&] {
    // A local position block leaves the object's own untouched, so a file it holds open keeps its
    // handle. The definition is copied afresh for each attempt because the engine receives it
    // writable.
    std::array<uint8_t, kPositionBlockSize> position{};
    sent_spec = file_spec;
    uint16_t sent = length;
    return CallRecordManager(RM_OP_CREATE, position.data(), sent_spec.data(), &sent, key.bytes.data(),
                             static_cast<uint8_t>(key.bytes.size()), create_mode);
  });
}

void KeyedFile::Close() {
  if (!open_) return;
  RetryLoop(RM_OP_CLOSE, name_, [&] {
    ScratchBuffers s;
    return CallRecordManager(RM_OP_CLOSE, position_block_.data(), s.data.data(), &s.data_length, s.key.data(),
                             static_cast<uint8_t>(s.key.size()), 0);
  });
  // A failed close leaves the file marked open, so Close can be called again and the destructor
  // still tries.
  open_ = status_ != 0;
}

void KeyedFile::Stat(FileSpecBuffer& buffer) {
  RetryLoop(RM_OP_STAT, name_, [&] {
    std::array<uint8_t, 128> key{};
    // The length is both input and output, so each attempt must offer the full buffer size again.
    data_length_ = static_cast<uint16_t>(kFileSpecSize);
    return CallRecordManager(RM_OP_STAT, position_block_.data(), buffer.data(), &data_length_, key.data(),
                             static_cast<uint8_t>(key.size()), 0);
  });
}

void KeyedFile::CheckFile(bool full, FileCheck* check) {
  // The size has to fit the 16-bit length passed to the engine, whose limit is 65535.
  std::vector<uint8_t> buffer(60000);
  uint16_t returned = 0;
  RetryLoop(RM_OP_CHECK_FILE, name_, [&] {
    std::array<uint8_t, 128> key{};
    returned = static_cast<uint16_t>(buffer.size());
    return CallRecordManager(RM_OP_CHECK_FILE, position_block_.data(), buffer.data(), &returned, key.data(),
                             static_cast<uint8_t>(key.size()), full ? 1 : 0);
  });
  *check = FileCheck{};
  // A failed call or a reply too short for the fixed fields leaves *check at its zero defaults.
  if (status_ != 0 || returned < RM_CHECK_TEXT) return;
  const uint8_t* p = buffer.data();
  // The low half comes first: halves 2 and 1 give 4294967298. Widening before the shift matters,
  // as shifting a 32-bit value by 32 is undefined.
  check->commit_number = static_cast<uint64_t>(LoadU32(p + RM_CHECK_COMMIT_NUMBER)) |
                         static_cast<uint64_t>(LoadU32(p + RM_CHECK_COMMIT_NUMBER + 4)) << 32;
  check->records = LoadU32(p + RM_CHECK_RECORDS);
  check->pages = LoadU32(p + RM_CHECK_PAGES);
  check->problem_count = LoadU32(p + RM_CHECK_PROBLEMS);
  std::string line;
  // A text is added when its newline is reached, so one cut off at the end of the reply is left
  // out.
  for (size_t i = RM_CHECK_TEXT; i < returned; ++i) {
    if (p[i] == '\n') {
      check->problems.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(p[i]));
    }
  }
}

bool KeyedFile::CacheUse(uint32_t* changed_pages, uint32_t* cache_pages) {
  std::array<uint8_t, RM_CHECK_CACHE_END> buffer{};
  std::array<uint8_t, 128> key{};
  uint16_t returned = static_cast<uint16_t>(buffer.size());
  // Tested left to right: a closed file causes no call, and the outputs are written after a zero
  // status and a full-length reply.
  if (!open_ ||
      CallRecordManager(RM_OP_CHECK_FILE, position_block_.data(), buffer.data(), &returned, key.data(),
                        static_cast<uint8_t>(key.size()), 2) != 0 ||
      returned < RM_CHECK_CACHE_END) {
    return false;
  }
  *changed_pages = LoadU32(buffer.data() + RM_CHECK_CHANGED_PAGES);
  *cache_pages = LoadU32(buffer.data() + RM_CHECK_CACHE_PAGES);
  return true;
}

void KeyedFile::SetKeyNumber(int16_t k) {
  if (k <= key_count_) current_key_number_ = k;
}

void KeyedFile::SetDataLength(uint16_t n) { data_length_ = std::min(n, data_buffer_size_); }

void KeyedFile::ClearDataBuffer() {
  if (data_buffer_ != nullptr) std::memset(data_buffer_, 0, data_buffer_size_);
  data_length_ = 0;
}

void KeyedFile::ClearKeyBuffer() {
  if (key_buffer_ != nullptr) std::memset(key_buffer_.get(), 0, longest_key_);
}

void KeyedFile::AddErrorStatuses(const ErrorStatusSet& set) {
  if (policy_ != nullptr) policy_->AddErrorStatuses(set);
}

void KeyedFile::RemoveErrorStatuses(const ErrorStatusSet& set) {
  if (policy_ != nullptr) policy_->RemoveErrorStatuses(set);
}

}  // namespace moldar::record
