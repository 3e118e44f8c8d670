// Helpers for the engine tests: FileSpec building and a small client of
// RecordManagerCall.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "record_manager.h"
#include "support/scratch_directory.h"

namespace moldar::engine::testing {

// A fresh directory for the running test, removed at the end.
using test_support::TempDir;

struct Segment {
  uint16_t position;
  uint16_t length;
  uint16_t flags;
  uint8_t type = 0;
  uint8_t null_value = 0;
};

// The 16-byte segment entries of one key, as Create and Create
// Supplemental Index take them (the segmented flag is set on all but the
// last).
inline std::vector<uint8_t> SegmentSpecs(const std::vector<Segment>& segments) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < segments.size(); ++i) {
    Segment s = segments[i];
    if (i + 1 < segments.size()) s.flags |= RM_KEY_SEGMENTED;
    uint8_t b[16] = {};
    b[0] = static_cast<uint8_t>(s.position & 0xFF);
    b[1] = static_cast<uint8_t>(s.position >> 8);
    b[2] = static_cast<uint8_t>(s.length & 0xFF);
    b[3] = static_cast<uint8_t>(s.length >> 8);
    b[4] = static_cast<uint8_t>(s.flags & 0xFF);
    b[5] = static_cast<uint8_t>(s.flags >> 8);
    b[10] = s.type;
    b[11] = s.null_value;
    out.insert(out.end(), b, b + 16);
  }
  return out;
}

// FileSpec as Create takes it.
class FileLayout {
 public:
  FileLayout(uint16_t record_length, uint16_t page_size = 1024, uint16_t file_flags = 0) {
    bytes_.assign(16, 0);
    Put16(0, record_length);
    Put16(2, page_size);
    Put16(10, file_flags);
  }
  // One key of one or more segments (the segmented flag is set on all but
  // the last).
  FileLayout& Key(const std::vector<Segment>& segments) {
    const std::vector<uint8_t> specs = SegmentSpecs(segments);
    bytes_.insert(bytes_.end(), specs.begin(), specs.end());
    ++keys_;
    Put16(4, keys_);
    return *this;
  }
  FileLayout& Preallocate(uint16_t pages) {
    Put16(14, pages);
    return *this;
  }
  FileLayout& Collation(const uint8_t table[256], const char* name = "UPPER   ") {
    bytes_.push_back(0xAC);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(name[i]));
    bytes_.insert(bytes_.end(), table, table + 256);
    return *this;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  void Put16(size_t at, uint16_t v) {
    bytes_[at] = static_cast<uint8_t>(v & 0xFF);
    bytes_[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  std::vector<uint8_t> bytes_;
  uint16_t keys_ = 0;
};

inline constexpr uint16_t kExt = RM_KEY_EXTENDED_TYPE;

inline int16_t CreateFile(const std::string& path, FileLayout& file_spec, int16_t mode = RM_CREATE_NO_REPLACE) {
  uint8_t block[128] = {};
  std::vector<uint8_t> key(path.begin(), path.end());
  key.push_back(0);
  uint16_t len = static_cast<uint16_t>(file_spec.Bytes().size());
  return RecordManagerCall(RM_OP_CREATE, block, file_spec.Bytes().data(), &len, key.data(),
                           static_cast<uint8_t>(key.size()), mode);
}

// One open file: a position block, a data buffer and a key buffer.
class Client {
 public:
  Client() { std::memset(block, 0, sizeof block); }
  ~Client() {
    if (open_) Close();
  }
  int16_t Open(const std::string& path, int16_t mode = RM_MODE_NORMAL) {
    std::vector<uint8_t> name(path.begin(), path.end());
    name.push_back(0);
    uint16_t len = 0;
    int16_t s =
        RecordManagerCall(RM_OP_OPEN, block, nullptr, &len, name.data(), static_cast<uint8_t>(name.size()), mode);
    open_ = s == 0;
    return s;
  }
  // Open giving an owner name.
  int16_t OpenAs(const std::string& path, const std::string& owner, int16_t mode = RM_MODE_NORMAL) {
    std::vector<uint8_t> name(path.begin(), path.end());
    name.push_back(0);
    std::vector<uint8_t> given(owner.begin(), owner.end());
    given.push_back(0);
    uint16_t len = static_cast<uint16_t>(owner.size());
    int16_t s =
        RecordManagerCall(RM_OP_OPEN, block, given.data(), &len, name.data(), static_cast<uint8_t>(name.size()), mode);
    open_ = s == 0;
    return s;
  }
  // Set Owner (the access mode in the key number) and Clear Owner.
  int16_t SetOwner(const std::string& owner, int16_t access) {
    std::vector<uint8_t> given(owner.begin(), owner.end());
    uint16_t len = static_cast<uint16_t>(given.size());
    return RecordManagerCall(RM_OP_SET_OWNER, block, given.data(), &len, nullptr, 0, access);
  }
  int16_t ClearOwner() {
    uint16_t len = 0;
    return RecordManagerCall(RM_OP_CLEAR_OWNER, block, nullptr, &len, nullptr, 0, 0);
  }
  int16_t Close() {
    uint16_t len = 0;
    int16_t s = RecordManagerCall(RM_OP_CLOSE, block, nullptr, &len, nullptr, 0, 0);
    open_ = false;
    return s;
  }
  // Calls with the data buffer (data, in and out) and key buffer.
  int16_t Call(int16_t op, int16_t key_number = 0) {
    if (data.size() < 65535) data.resize(65535);
    length = static_cast<uint16_t>(op == RM_OP_INSERT || op == RM_OP_UPDATE ? record.size() : data.size());
    if (op == RM_OP_INSERT || op == RM_OP_UPDATE) std::memcpy(data.data(), record.data(), record.size());
    key.resize(255);
    int16_t s = RecordManagerCall(op, block, data.data(), &length, key.data(), 255, key_number);
    if (s == 0 && op != RM_OP_INSERT && op != RM_OP_UPDATE && op != RM_OP_DELETE) {
      got.assign(data.begin(), data.begin() + length);
    }
    return s;
  }
  int16_t Insert(const std::vector<uint8_t>& r, int16_t key_number = 0) {
    record = r;
    return Call(RM_OP_INSERT, key_number);
  }
  int16_t Update(const std::vector<uint8_t>& r, int16_t key_number = 0) {
    record = r;
    return Call(RM_OP_UPDATE, key_number);
  }
  int16_t Delete() { return Call(RM_OP_DELETE, 0); }
  int16_t Get(int16_t op, int16_t key_number, const std::vector<uint8_t>& key_value = {}) {
    if (data.size() < 65535) data.resize(65535);
    key.assign(255, 0);
    if (!key_value.empty()) std::memcpy(key.data(), key_value.data(), key_value.size());
    length = static_cast<uint16_t>(data.size());
    int16_t s = RecordManagerCall(op, block, data.data(), &length, key.data(), 255, key_number);
    if (s == 0) got.assign(data.begin(), data.begin() + length);
    return s;
  }
  int16_t Position(uint32_t* address) {
    uint8_t b[4];
    uint16_t len = 4;
    int16_t s = RecordManagerCall(RM_OP_GET_POSITION, block, b, &len, nullptr, 0, 0);
    std::memcpy(address, b, 4);
    return s;
  }
  int16_t Direct(uint32_t address, int16_t key_number = 0) {
    data.assign(65535, 0);
    std::memcpy(data.data(), &address, 4);
    key.assign(255, 0);
    length = static_cast<uint16_t>(data.size());
    int16_t s = RecordManagerCall(RM_OP_GET_DIRECT, block, data.data(), &length, key.data(), 255, key_number);
    if (s == 0) got.assign(data.begin(), data.begin() + length);
    return s;
  }
  int16_t Stat(std::vector<uint8_t>* file_spec) {
    file_spec->assign(665, 0);
    uint16_t len = 665;
    uint8_t k[64];
    int16_t s = RecordManagerCall(RM_OP_STAT, block, file_spec->data(), &len, k, sizeof k, 0);
    file_spec->resize(len);
    return s;
  }

  uint8_t block[128];
  std::vector<uint8_t> data;
  std::vector<uint8_t> key;
  std::vector<uint8_t> record;
  std::vector<uint8_t> got;
  uint16_t length = 0;

 protected:
  bool open_ = false;
};

// A 4-byte integer key value.
inline std::vector<uint8_t> Int4(int32_t v) {
  std::vector<uint8_t> k(4);
  std::memcpy(k.data(), &v, 4);
  return k;
}

inline uint32_t Stat32(const std::vector<uint8_t>& file_spec, size_t at) {
  uint32_t v;
  std::memcpy(&v, file_spec.data() + at, 4);
  return v;
}
inline uint16_t Stat16(const std::vector<uint8_t>& file_spec, size_t at) {
  return static_cast<uint16_t>(file_spec[at] | (file_spec[at + 1] << 8));
}

// The records `c` reads along key 0 from the first to the last.
inline size_t CountRecords(Client& c) {
  size_t n = 0;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) ++n;
  return n;
}

// How many processes a crash test kills: `base` scaled by
// MOLDAR_ENGINE_TEST_SCALE (a percentage, 100 when unset), at least 10.
inline int Kills(int base) {
  const char* s = std::getenv("MOLDAR_ENGINE_TEST_SCALE");
  const int scale = s ? std::max(1, std::atoi(s)) : 100;
  return std::max(10, base * scale / 100);
}

}  // namespace moldar::engine::testing
