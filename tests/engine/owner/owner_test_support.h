// Helpers for the owner and supplemental-index tests: a client that opens
// with an owner name and issues Set Owner, Clear Owner and the index
// operations, records carrying a marker, and raw-file reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../engine_test_support.h"
#include "engine/engine.h"
#include "record_manager.h"

namespace moldar::engine::testing {

// Every record carries this text, so that a raw file can be searched for it.
inline constexpr char kMarker[] = "QUARTZ-ZEBRA-MARKER";
inline constexpr uint16_t kRecordLength = 64;

// Record: id (4, integer key 0), marker (19), group (8, string), id text (8), zeros.
inline std::vector<uint8_t> MarkedRecord(int32_t id, const std::string& group) {
  std::vector<uint8_t> r(kRecordLength, 0);
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, kMarker, sizeof kMarker - 1);
  std::memcpy(r.data() + 23, group.data(), std::min<size_t>(group.size(), 8));
  const std::string text = std::to_string(id);
  std::memcpy(r.data() + 31, text.data(), std::min<size_t>(text.size(), 8));
  return r;
}
inline int32_t IdOf(const std::vector<uint8_t>& r) {
  int32_t id = 0;
  std::memcpy(&id, r.data(), 4);
  return id;
}

inline std::vector<uint8_t> RawBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline bool Contains(const std::vector<uint8_t>& hay, const void* needle, size_t n) {
  if (n == 0 || hay.size() < n) return false;
  const auto* p = static_cast<const uint8_t*>(needle);
  for (size_t i = 0; i + n <= hay.size(); ++i) {
    if (hay[i] == p[0] && std::memcmp(hay.data() + i, p, n) == 0) return true;
  }
  return false;
}
inline bool Contains(const std::vector<uint8_t>& hay, const std::string& needle) {
  return Contains(hay, needle.data(), needle.size());
}

// One opening of a file, with the operations of these tests besides those
// every client has.
class OwnerClient : public Client {
 public:
  OwnerClient() = default;
  OwnerClient(const OwnerClient&) = delete;
  OwnerClient& operator=(const OwnerClient&) = delete;

  // Opens with an owner name the way the file object sends it: a 665-byte
  // zeroed buffer with the name at its start, the length its characters.
  int16_t Open(const std::string& path, const std::string& owner = "", int16_t mode = RM_MODE_NORMAL) {
    std::vector<uint8_t> name(path.begin(), path.end());
    name.push_back(0);
    std::vector<uint8_t> buffer(665, 0);
    std::memcpy(buffer.data(), owner.data(), owner.size());
    uint16_t len = static_cast<uint16_t>(owner.size());
    int16_t s =
        RecordManagerCall(RM_OP_OPEN, block, buffer.data(), &len, name.data(), static_cast<uint8_t>(name.size()), mode);
    open_ = s == 0;
    return s;
  }
  // Set Owner as the file object sends it: a 9-byte buffer, both as data
  // and key buffer, the length the name's characters.
  int16_t SetOwner(const std::string& owner, int16_t access) {
    uint8_t buf[9] = {};
    std::memcpy(buf, owner.data(), std::min<size_t>(owner.size(), 9));
    uint16_t len = static_cast<uint16_t>(owner.size());
    return RecordManagerCall(RM_OP_SET_OWNER, block, buf, &len, buf, 9, access);
  }
  int16_t ClearOwner() {
    uint8_t scratch[16] = {};
    uint16_t len = sizeof scratch;
    return RecordManagerCall(RM_OP_CLEAR_OWNER, block, scratch, &len, scratch, sizeof scratch, 0);
  }
  int16_t AddIndex(std::vector<uint8_t> specs) {
    uint16_t len = static_cast<uint16_t>(specs.size());
    uint8_t k[16] = {};
    return RecordManagerCall(RM_OP_CREATE_SUPPLEMENTAL_INDEX, block, specs.data(), &len, k, sizeof k, 0);
  }
  int16_t DropIndex(int16_t k) {
    uint8_t scratch[16] = {};
    uint16_t len = 0;
    return RecordManagerCall(RM_OP_DROP_SUPPLEMENTAL_INDEX, block, scratch, &len, scratch, sizeof scratch, k);
  }
  // The ids along key k, first to last (or the failing status as a
  // single negative element).
  std::vector<int32_t> Walk(int16_t k) {
    std::vector<int32_t> ids;
    int16_t s = Get(RM_OP_GET_FIRST, k);
    while (s == 0) {
      ids.push_back(IdOf(got));
      s = Get(RM_OP_GET_NEXT, k);
    }
    if (s != RM_STATUS_END_OF_FILE) return {-s};
    return ids;
  }
};

// The open file behind the client's block passes the full structure check,
// made with the engine's lock held.
inline void ExpectWhole(const Client& c) {
  IntegrityReport report;
  ASSERT_TRUE(Engine::Get().CheckOpenFile(c.block, &report));
  EXPECT_TRUE(report.Ok()) << report.Summary();
}

// A file of marked records: key 0 the id (unique integer).
inline void MakeMarkedFile(const std::string& path, int records, uint16_t page_size = 1024, uint16_t file_flags = 0) {
  FileLayout file_spec(kRecordLength, page_size, file_flags);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  OwnerClient c;
  ASSERT_EQ(c.Open(path, "", RM_MODE_ACCELERATED), 0);
  for (int i = 0; i < records; ++i) {
    ASSERT_EQ(c.Insert(MarkedRecord(i, "g" + std::to_string(i % 7))), 0);
  }
  ASSERT_EQ(c.Close(), 0);
}

}  // namespace moldar::engine::testing
