#include "engine_file.h"

#include <cstring>

#include "record_manager.h"

namespace moldar::bench {

namespace {

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

constexpr uint16_t kKeyDuplicates = 0x0001;
constexpr uint16_t kKeyModifiable = 0x0002;
constexpr uint16_t kKeyExtendedType = 0x0100;
constexpr uint8_t kTypeString = 0;
constexpr uint8_t kTypeInteger = 1;

}  // namespace

int16_t EngineFile::Call(int16_t op, void* data, uint16_t* length, int16_t key_number) {
  return RecordManagerCall(op, position_, data, length, key_, sizeof key_, key_number);
}

int16_t EngineFile::Create(const std::string& path) {
  uint8_t spec[665] = {};
  Put16(spec + 0, kRecordSize);
  Put16(spec + 2, 4096);
  Put16(spec + 4, 2);
  struct {
    uint16_t position, length, flags;
    uint8_t type;
  } const segments[] = {
      {kKey0Offset + 1, 4, kKeyExtendedType, kTypeInteger},
      {kKey1Offset + 1, kKey1Size, kKeyExtendedType | kKeyDuplicates | kKeyModifiable, kTypeString},
  };
  uint8_t* seg = spec + 16;
  for (const auto& s : segments) {
    Put16(seg + 0, s.position);
    Put16(seg + 2, s.length);
    Put16(seg + 4, s.flags);
    seg[10] = s.type;
    seg += 16;
  }
  uint16_t length = static_cast<uint16_t>(seg - spec);
  std::memset(key_, 0, sizeof key_);
  std::memcpy(key_, path.c_str(), std::min(path.size(), sizeof key_ - 1));
  uint8_t scratch[128] = {};
  return RecordManagerCall(kOpCreate, scratch, spec, &length, key_, sizeof key_, 0);
}

int16_t EngineFile::Open(const std::string& path, int16_t mode) {
  std::memset(position_, 0, sizeof position_);
  std::memset(key_, 0, sizeof key_);
  std::memcpy(key_, path.c_str(), std::min(path.size(), sizeof key_ - 1));
  uint8_t owner[8] = {};
  uint16_t length = 0;
  const int16_t status = Call(kOpOpen, owner, &length, mode);
  open_ = status == 0;
  return status;
}

int16_t EngineFile::Close() {
  if (!open_) return 0;
  uint8_t scratch[8];
  uint16_t length = 0;
  const int16_t status = Call(kOpClose, scratch, &length, 0);
  if (status == 0) open_ = false;
  return status;
}

int16_t EngineFile::Insert(const Record& record) {
  Record copy = record;
  uint16_t length = kRecordSize;
  return Call(kOpInsert, copy.bytes, &length, 0);
}

int16_t EngineFile::Get(int16_t op, int16_t key_number) {
  uint16_t length = kRecordSize;
  return Call(op, record_.bytes, &length, key_number);
}

int16_t EngineFile::GetEqualKey0(int32_t key0) {
  std::memcpy(key_, &key0, 4);
  return Get(kOpGetEqual, 0);
}

int16_t EngineFile::Update(const Record& record) {
  record_ = record;
  uint16_t length = kRecordSize;
  return Call(kOpUpdate, record_.bytes, &length, 0);
}

int16_t EngineFile::Delete() {
  uint8_t scratch[8];
  uint16_t length = 0;
  return Call(kOpDelete, scratch, &length, 0);
}

int16_t EngineFile::Transaction(int16_t op) {
  uint8_t position[128] = {}, data[8] = {}, key[255] = {};
  uint16_t length = 0;
  return RecordManagerCall(op, position, data, &length, key, sizeof key, 0);
}

}  // namespace moldar::bench
