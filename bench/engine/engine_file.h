// The workload's file on our engine, reached only through RecordManagerCall.
#pragma once

#include <cstdint>
#include <string>

#include "record_manager.h"
#include "workload.h"

namespace moldar::bench {

class EngineFile {
 public:
  // Creates (replacing) the workload's file: 100-byte records, page size
  // 4096, key 0 a unique Integer of 4 bytes at 1, key 1 a modifiable String
  // of 20 bytes at 5 with duplicates.
  int16_t Create(const std::string& path);
  int16_t Open(const std::string& path, int16_t mode);
  int16_t Close();

  int16_t Insert(const Record& record);
  // Get operations on key `key_number`; the record lands in record().
  int16_t Get(int16_t op, int16_t key_number);
  int16_t GetEqualKey0(int32_t key0);
  // Update and Delete act on the current record.
  int16_t Update(const Record& record);
  int16_t Delete();

  static int16_t Transaction(int16_t op);

  const Record& CurrentRecord() const { return record_; }
  bool IsOpen() const { return open_; }

 private:
  int16_t Call(int16_t op, void* data, uint16_t* length, int16_t key_number);

  uint8_t position_[RM_POSITION_BLOCK_SIZE] = {};
  uint8_t key_[255] = {};
  Record record_{};
  bool open_ = false;
};

}  // namespace moldar::bench
