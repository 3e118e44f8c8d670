/*
 * Turns the workload's file operations into RecordManagerCall requests and hands back the engine's
 * status, where 0 is success. One position_ block is passed to every call on the open file, from
 * Open to Close, and carries the current record that Update and Delete act on. key_ is shared too:
 * it holds the path for Create and Open and the search key for GetEqualKey0.
 */
#include "engine_file.h"

#include <algorithm>
#include <cstring>

namespace moldar::bench {

namespace {

// Stores the low byte first, so 4096 becomes 00 10.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int16_t EngineFile::Call(int16_t op, void* data, uint16_t* length, int16_t key_number) {
  return RecordManagerCall(op, position_, data, length, key_, sizeof key_, key_number);
}

int16_t EngineFile::Create(const std::string& path) {
  uint8_t file_spec[RM_FILESPEC_MAX_SIZE] = {};
  Put16(file_spec + RM_FILESPEC_RECORD_LENGTH, kRecordSize);
  Put16(file_spec + RM_FILESPEC_PAGE_SIZE, 4096);
  Put16(file_spec + RM_FILESPEC_KEY_COUNT, 2);
  struct {
    uint16_t position, length, flags;
    uint8_t type;
  } const segments[] = {
      {kKey0Offset + 1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER},
      {kKey1Offset + 1, kKey1Size, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING},
  };
  // Segments follow each other from RM_FILESPEC_SEGMENTS on, and seg ends just past the last one,
  // which gives the length passed below. Positions count from 1, hence the + 1 on the offsets.
  uint8_t* seg = file_spec + RM_FILESPEC_SEGMENTS;
  for (const auto& s : segments) {
    Put16(seg + RM_SEGMENT_POSITION, s.position);
    Put16(seg + RM_SEGMENT_LENGTH, s.length);
    Put16(seg + RM_SEGMENT_FLAGS, s.flags);
    seg[RM_SEGMENT_TYPE] = s.type;
    seg += RM_FILESPEC_SEGMENT_SIZE;
  }
  uint16_t length = static_cast<uint16_t>(seg - file_spec);
  std::memset(key_, 0, sizeof key_);
  // Copies at most 254 bytes, so the zeroed buffer keeps its terminator.
  std::memcpy(key_, path.c_str(), std::min(path.size(), sizeof key_ - 1));
  uint8_t scratch[RM_POSITION_BLOCK_SIZE] = {};
  return RecordManagerCall(RM_OP_CREATE, scratch, file_spec, &length, key_, sizeof key_, RM_CREATE_REPLACE);
}

int16_t EngineFile::Open(const std::string& path, int16_t mode) {
  // Clearing the block drops the state of an earlier Open, so that file has to be closed first.
  std::memset(position_, 0, sizeof position_);
  std::memset(key_, 0, sizeof key_);
  std::memcpy(key_, path.c_str(), std::min(path.size(), sizeof key_ - 1));
  uint8_t owner[8] = {};
  uint16_t length = 0;
  const int16_t status = Call(RM_OP_OPEN, owner, &length, mode);
  open_ = status == 0;
  return status;
}

int16_t EngineFile::Close() {
  // Closing twice is harmless. After a failed close open_ stays true, so a later call tries again.
  if (!open_) return 0;
  uint8_t scratch[8];
  uint16_t length = 0;
  const int16_t status = Call(RM_OP_CLOSE, scratch, &length, 0);
  if (status == 0) open_ = false;
  return status;
}

int16_t EngineFile::Insert(const Record& record) {
  // The call takes a non-const data pointer, so it gets a copy and the caller's record stays
  // untouched.
  Record copy = record;
  uint16_t length = kRecordSize;
  return Call(RM_OP_INSERT, copy.bytes, &length, 0);
}

int16_t EngineFile::Get(int16_t op, int16_t key_number) {
  uint16_t length = kRecordSize;
  return Call(op, record_.bytes, &length, key_number);
}

int16_t EngineFile::GetEqualKey0(int32_t key0) {
  std::memcpy(key_, &key0, 4);
  return Get(RM_OP_GET_EQUAL, 0);
}

int16_t EngineFile::Update(const Record& record) {
  record_ = record;
  uint16_t length = kRecordSize;
  return Call(RM_OP_UPDATE, record_.bytes, &length, 0);
}

int16_t EngineFile::Delete() {
  uint8_t scratch[8];
  uint16_t length = 0;
  return Call(RM_OP_DELETE, scratch, &length, 0);
}

int16_t EngineFile::Transaction(int16_t op) {
  // Transaction calls use blank blocks of their own, as they belong to no single open file.
  uint8_t position[RM_POSITION_BLOCK_SIZE] = {}, data[8] = {}, key[255] = {};
  uint16_t length = 0;
  return RecordManagerCall(op, position, data, &length, key, sizeof key, 0);
}

}  // namespace moldar::bench
