// The record operations of KeyedFile: gets and steps, direct reads,
// insert, update, delete, transactions, locks, owner, and the control of
// the record manager itself.
#include <algorithm>
#include <cstring>

#include "record/keyed_file.h"
#include "record/record_manager_call.h"
#include "record/scratch_buffers.h"
#include "record_manager.h"

namespace moldar::record {
namespace {

// The length travels in one byte: a longest key of 300 is sent as 255, where a bare cast would
// give 44.
uint8_t KeyLength(uint16_t longest_key) { return static_cast<uint8_t>(std::min<uint16_t>(longest_key, 255)); }

// A call on scratch buffers only, with the given position block.
int16_t ScratchCall(int16_t operation, uint8_t* position_block, int16_t key_number) {
  // What the engine returns lands in these buffers and is dropped, so the KeyedFile's own record,
  // key and lengths stay as they were. A null position_block sends a zeroed block, for operations
  // that concern no particular file.
  ScratchBuffers s;
  return CallRecordManager(operation, position_block != nullptr ? position_block : s.position.data(), s.data.data(),
                           &s.data_length, s.key.data(), static_cast<uint8_t>(s.key.size()), key_number);
}

}  // namespace

// The lock bias goes only into the code sent to the engine; the refusal and RetryLoop get the
// plain operation.
void KeyedFile::GetRecord(int16_t operation, int16_t lock_bias) {
  const uint8_t reported = static_cast<uint8_t>(operation);
  if (RefuseWithoutBuffers(reported)) return;
  RetryLoop(reported, name_, [&] {
    // The call overwrites data_length_ with the length returned, so each run of the lambda has to
    // offer the whole buffer again.
    data_length_ = data_buffer_size_;
    return CallRecordManager(static_cast<int16_t>(operation + lock_bias), position_block_.data(), data_buffer_,
                             &data_length_, key_buffer_.get(), KeyLength(longest_key_), current_key_number_);
  });
}

void KeyedFile::GetDirect(int32_t position, int16_t lock_bias) {
  if (RefuseWithoutBuffers(RM_OP_GET_DIRECT)) return;
  if (data_buffer_size_ < 4) {
    Refuse(RM_STATUS_DATA_BUFFER_TOO_SHORT, RM_OP_GET_DIRECT, name_);
    return;
  }
  RetryLoop(RM_OP_GET_DIRECT, name_, [&] {
    // The position goes out in the first four bytes of the buffer that also receives the record,
    // hence the size check above and the fresh store on each run.
    StoreU32(data_buffer_, static_cast<uint32_t>(position));
    data_length_ = data_buffer_size_;
    return CallRecordManager(static_cast<int16_t>(RM_OP_GET_DIRECT + lock_bias), position_block_.data(), data_buffer_,
                             &data_length_, key_buffer_.get(), KeyLength(longest_key_), current_key_number_);
  });
}

// Receives the position in a local array, which leaves the record in data_buffer_ untouched. A
// failed call gives -1, with the reason in status_.
int32_t KeyedFile::GetPosition() {
  std::array<uint8_t, 4> position{};
  RetryLoop(RM_OP_GET_POSITION, name_, [&] {
    ScratchBuffers s;
    uint16_t length = static_cast<uint16_t>(position.size());
    return CallRecordManager(RM_OP_GET_POSITION, position_block_.data(), position.data(), &length, s.key.data(),
                             static_cast<uint8_t>(s.key.size()), 0);
  });
  return status_ == 0 ? static_cast<int32_t>(LoadU32(position.data())) : -1;
}

void KeyedFile::Insert() {
  if (RefuseWithoutBuffers(RM_OP_INSERT)) return;
  // In a variable-length file data_length_ says how much to insert. record_length_ takes that
  // value over and does not return to its earlier one afterwards.
  if (variable_length_) record_length_ = data_length_;
  if (record_length_ > data_buffer_size_) {
    Refuse(RM_STATUS_DATA_BUFFER_TOO_SHORT, RM_OP_INSERT, name_);
    return;
  }
  // The engine gets a pointer to record_length_ and may change it, so the length to send is kept
  // here and put back before each run.
  const uint16_t sent = record_length_;
  RetryLoop(RM_OP_INSERT, name_, [&] {
    record_length_ = sent;
    return CallRecordManager(RM_OP_INSERT, position_block_.data(), data_buffer_, &record_length_, key_buffer_.get(),
                             KeyLength(longest_key_), current_key_number_);
  });
}

// Sends record_length_ as it stands. Unlike Insert it does not look at data_length_, so a new
// length for a variable record must be in record_length_ beforehand.
void KeyedFile::Update() {
  if (RefuseWithoutBuffers(RM_OP_UPDATE)) return;
  if (record_length_ > data_buffer_size_) {
    Refuse(RM_STATUS_DATA_BUFFER_TOO_SHORT, RM_OP_UPDATE, name_);
    return;
  }
  const uint16_t sent = record_length_;
  RetryLoop(RM_OP_UPDATE, name_, [&] {
    record_length_ = sent;
    return CallRecordManager(RM_OP_UPDATE, position_block_.data(), data_buffer_, &record_length_, key_buffer_.get(),
                             KeyLength(longest_key_), current_key_number_);
  });
}

void KeyedFile::Delete() {
  RetryLoop(RM_OP_DELETE, name_, [&] { return ScratchCall(RM_OP_DELETE, position_block_.data(), 0); });
  // Happens whatever the status, so after a failed delete data_length_ is 0 as well.
  data_length_ = 0;
}

void KeyedFile::BeginTransaction() {
  // The call carries nothing of this file; name_ is only passed to RetryLoop. Ending and aborting
  // work the same way.
  RetryLoop(RM_OP_BEGIN_TRANSACTION, name_, [] { return ScratchCall(RM_OP_BEGIN_TRANSACTION, nullptr, 0); });
}

void KeyedFile::EndTransaction() {
  RetryLoop(RM_OP_END_TRANSACTION, name_, [] { return ScratchCall(RM_OP_END_TRANSACTION, nullptr, 0); });
}

void KeyedFile::AbortTransaction() {
  RetryLoop(RM_OP_ABORT_TRANSACTION, name_, [] { return ScratchCall(RM_OP_ABORT_TRANSACTION, nullptr, 0); });
}

void KeyedFile::Unlock(int16_t lock_bias) {
  // The key number tells the engine which kind of lock to release, so lock_bias must be of the
  // kind the lock was taken with.
  const int16_t key_number = lock_bias <= RM_LOCK_SINGLE_NOWAIT ? 1 : -2;
  RetryLoop(RM_OP_UNLOCK, name_, [&] { return ScratchCall(RM_OP_UNLOCK, position_block_.data(), key_number); });
}

void KeyedFile::SetOwner(std::string_view owner, int16_t access_mode) {
  // Without the cast, a byte such as 0xE9 is -23 where char is signed, and would be trimmed as a
  // blank.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!owner.empty() && blank(owner.front())) owner.remove_prefix(1);
  while (!owner.empty() && blank(owner.back())) owner.remove_suffix(1);
  // No call is made for an owner of blanks alone, so status_ still holds the result of an earlier
  // operation.
  if (owner.empty()) return;
  const uint16_t count = static_cast<uint16_t>(std::min<size_t>(owner.size(), RM_MAX_OWNER_NAME));
  // One byte longer than the longest name sent, so a zero follows even a name cut to
  // RM_MAX_OWNER_NAME.
  std::array<uint8_t, RM_MAX_OWNER_NAME + 1> buffer{};
  RetryLoop(RM_OP_SET_OWNER, name_, [&] {
    // The same array serves as data and key buffer, and the engine may write to it, so it is
    // rebuilt in full on each run.
    buffer = {};
    std::memcpy(buffer.data(), owner.data(), count);
    uint16_t length = count;
    return CallRecordManager(RM_OP_SET_OWNER, position_block_.data(), buffer.data(), &length, buffer.data(),
                             static_cast<uint8_t>(buffer.size()), access_mode);
  });
  // Removes this copy of the owner name from the stack; the caller's text is not touched.
  WipeBytes(buffer.data(), buffer.size());
}

void KeyedFile::ClearOwner() {
  RetryLoop(RM_OP_CLEAR_OWNER, name_, [&] { return ScratchCall(RM_OP_CLEAR_OWNER, position_block_.data(), 0); });
}

RecordManagerVersion KeyedFile::GetVersion() {
  std::array<uint8_t, 20> buffer{};
  RetryLoop(RM_OP_VERSION, "", [&] {
    ScratchBuffers s;
    uint16_t length = static_cast<uint16_t>(buffer.size());
    return CallRecordManager(RM_OP_VERSION, s.position.data(), buffer.data(), &length, s.key.data(),
                             static_cast<uint8_t>(s.key.size()), 0);
  });
  // The buffer starts zeroed, so a call that returns nothing yields a version of zeros; status_
  // tells the two apart.
  return RecordManagerVersion{LoadU16(&buffer[0]), LoadU16(&buffer[2]), buffer[4]};
}

// On success CallRecordManager marks the engine as unloaded, and from then on calls through any
// KeyedFile in the process answer RM_STATUS_NOT_LOADED.
void KeyedFile::StopRecordManager() {
  RetryLoop(RM_OP_STOP, "", [] { return ScratchCall(RM_OP_STOP, nullptr, 0); });
}

// Unlike a stop, a reset leaves that mark alone, so later calls still reach the engine.
void KeyedFile::ResetRecordManager() {
  RetryLoop(RM_OP_RESET, "", [] { return ScratchCall(RM_OP_RESET, nullptr, 0); });
}

}  // namespace moldar::record
