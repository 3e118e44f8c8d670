// The record operations of KeyedFile: gets and steps, direct reads,
// insert, update, delete, transactions, locks, owner, and the control of
// the record manager itself.
#include <algorithm>
#include <cstring>

#include "record/keyed_file.h"
#include "record/operation_codes.h"
#include "record/record_manager_call.h"
#include "record/scratch_buffers.h"

namespace moldar::record {
namespace {

constexpr int16_t kStatusDataBufferTooShort = RM_STATUS_DATA_BUFFER_TOO_SHORT;

uint8_t KeyLength(uint16_t longestKey) { return static_cast<uint8_t>(std::min<uint16_t>(longestKey, 255)); }

// A call on scratch buffers only, with the given position block.
int16_t ScratchCall(int16_t operation, uint8_t* positionBlock, int16_t keyNumber) {
  ScratchBuffers s;
  return CallRecordManager(operation, positionBlock != nullptr ? positionBlock : s.position.data(), s.data.data(),
                           &s.dataLength, s.key.data(), static_cast<uint8_t>(s.key.size()), keyNumber);
}

}  // namespace

void KeyedFile::GetRecord(int16_t operation, int16_t lockBias) {
  const uint8_t reported = static_cast<uint8_t>(operation);
  if (RefuseWithoutBuffers(reported)) return;
  RetryLoop(reported, name_, [&] {
    dataLength_ = dataBufferSize_;
    return CallRecordManager(static_cast<int16_t>(operation + lockBias), positionBlock_.data(), dataBuffer_,
                             &dataLength_, keyBuffer_.get(), KeyLength(longestKey_), currentKeyNumber_);
  });
}

void KeyedFile::GetDirect(int32_t position, int16_t lockBias) {
  if (RefuseWithoutBuffers(kOpGetDirect)) return;
  if (dataBufferSize_ < 4) {
    Refuse(kStatusDataBufferTooShort, kOpGetDirect, name_);
    return;
  }
  RetryLoop(kOpGetDirect, name_, [&] {
    StoreU32(dataBuffer_, static_cast<uint32_t>(position));
    dataLength_ = dataBufferSize_;
    return CallRecordManager(static_cast<int16_t>(kOpGetDirect + lockBias), positionBlock_.data(), dataBuffer_,
                             &dataLength_, keyBuffer_.get(), KeyLength(longestKey_), currentKeyNumber_);
  });
}

int32_t KeyedFile::GetPosition() {
  std::array<uint8_t, 4> position{};
  RetryLoop(kOpGetPosition, name_, [&] {
    ScratchBuffers s;
    uint16_t length = static_cast<uint16_t>(position.size());
    return CallRecordManager(kOpGetPosition, positionBlock_.data(), position.data(), &length, s.key.data(),
                             static_cast<uint8_t>(s.key.size()), 0);
  });
  return status_ == 0 ? static_cast<int32_t>(LoadU32(position.data())) : -1;
}

void KeyedFile::Insert() {
  if (RefuseWithoutBuffers(kOpInsert)) return;
  if (variableLength_) recordLength_ = dataLength_;
  if (recordLength_ > dataBufferSize_) {
    Refuse(kStatusDataBufferTooShort, kOpInsert, name_);
    return;
  }
  const uint16_t sent = recordLength_;
  RetryLoop(kOpInsert, name_, [&] {
    recordLength_ = sent;
    return CallRecordManager(kOpInsert, positionBlock_.data(), dataBuffer_, &recordLength_, keyBuffer_.get(),
                             KeyLength(longestKey_), currentKeyNumber_);
  });
}

void KeyedFile::Update() {
  if (RefuseWithoutBuffers(kOpUpdate)) return;
  if (recordLength_ > dataBufferSize_) {
    Refuse(kStatusDataBufferTooShort, kOpUpdate, name_);
    return;
  }
  const uint16_t sent = recordLength_;
  RetryLoop(kOpUpdate, name_, [&] {
    recordLength_ = sent;
    return CallRecordManager(kOpUpdate, positionBlock_.data(), dataBuffer_, &recordLength_, keyBuffer_.get(),
                             KeyLength(longestKey_), currentKeyNumber_);
  });
}

void KeyedFile::Delete() {
  RetryLoop(kOpDelete, name_, [&] { return ScratchCall(kOpDelete, positionBlock_.data(), 0); });
  dataLength_ = 0;
}

void KeyedFile::BeginTransaction() {
  RetryLoop(kOpBeginTransaction, name_, [] { return ScratchCall(kOpBeginTransaction, nullptr, 0); });
}

void KeyedFile::EndTransaction() {
  RetryLoop(kOpEndTransaction, name_, [] { return ScratchCall(kOpEndTransaction, nullptr, 0); });
}

void KeyedFile::AbortTransaction() {
  RetryLoop(kOpAbortTransaction, name_, [] { return ScratchCall(kOpAbortTransaction, nullptr, 0); });
}

void KeyedFile::Unlock(int16_t lockBias) {
  const int16_t keyNumber = lockBias <= kSingleNoWaitLock ? 1 : -2;
  RetryLoop(kOpUnlock, name_, [&] { return ScratchCall(kOpUnlock, positionBlock_.data(), keyNumber); });
}

void KeyedFile::SetOwner(std::string_view owner, int16_t accessMode) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!owner.empty() && blank(owner.front())) owner.remove_prefix(1);
  while (!owner.empty() && blank(owner.back())) owner.remove_suffix(1);
  if (owner.empty()) return;
  const uint16_t count = static_cast<uint16_t>(std::min(owner.size(), kMaxOwnerLength));
  std::array<uint8_t, kMaxOwnerLength + 1> buffer{};
  RetryLoop(kOpSetOwner, name_, [&] {
    buffer = {};
    std::memcpy(buffer.data(), owner.data(), count);
    uint16_t length = count;
    return CallRecordManager(kOpSetOwner, positionBlock_.data(), buffer.data(), &length, buffer.data(),
                             static_cast<uint8_t>(buffer.size()), accessMode);
  });
  WipeBytes(buffer.data(), buffer.size());
}

void KeyedFile::ClearOwner() {
  RetryLoop(kOpClearOwner, name_, [&] { return ScratchCall(kOpClearOwner, positionBlock_.data(), 0); });
}

RecordManagerVersion KeyedFile::GetVersion() {
  std::array<uint8_t, 20> buffer{};
  RetryLoop(kOpVersion, "", [&] {
    ScratchBuffers s;
    uint16_t length = static_cast<uint16_t>(buffer.size());
    return CallRecordManager(kOpVersion, s.position.data(), buffer.data(), &length, s.key.data(),
                             static_cast<uint8_t>(s.key.size()), 0);
  });
  return RecordManagerVersion{LoadU16(&buffer[0]), LoadU16(&buffer[2]), buffer[4]};
}

void KeyedFile::StopRecordManager() {
  RetryLoop(kOpUnload, "", [] { return ScratchCall(kOpUnload, nullptr, 0); });
}

void KeyedFile::ResetRecordManager() {
  RetryLoop(kOpReset, "", [] { return ScratchCall(kOpReset, nullptr, 0); });
}

}  // namespace moldar::record
