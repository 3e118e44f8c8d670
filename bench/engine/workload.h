// The side-by-side workload: its records, its keys and its settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace moldar::bench {

// Every record is 100 bytes: key 0 (signed 32-bit, little-endian) at 0,
// key 1 (20 bytes of text) at 4, then 76 bytes of data.
inline constexpr size_t kRecordSize = 100;
inline constexpr size_t kKey0Offset = 0;
inline constexpr size_t kKey1Offset = 4;
inline constexpr size_t kKey1Size = 20;
inline constexpr size_t kDataOffset = kKey1Offset + kKey1Size;
inline constexpr size_t kDataSize = kRecordSize - kDataOffset;
inline constexpr unsigned kKey1Groups = 1000;

struct Record {
  uint8_t bytes[kRecordSize];

  int32_t Key0() const {
    int32_t v;
    std::memcpy(&v, bytes + kKey0Offset, 4);
    return v;
  }
  const uint8_t* Key1() const { return bytes + kKey1Offset; }
  uint8_t* Key1() { return bytes + kKey1Offset; }
  const uint8_t* data() const { return bytes + kDataOffset; }
};

struct WorkloadConfig {
  size_t records = 1000000;
  size_t updates = 100000;
  size_t deletes = 100000;
  size_t durable_inserts = 2000;
  size_t read_rounds = 3;  // the reading steps run this often; the fastest counts
  uint64_t seed = 20240601;
  std::string dir;  // scratch directory for the files
};

// The values the steps use, fixed by the seed so every backend sees the
// same operations in the same order.
struct Workload {
  explicit Workload(const WorkloadConfig& config);

  // Record number i of the insert order (0 <= i < records), or of the
  // durable inserts (records <= i).
  void MakeRecord(size_t i, Record* out) const;
  int32_t Key0Of(size_t i) const;
  static void Key1Text(unsigned group, uint8_t out[kKey1Size]);
  // A record with the given keys and data derived from key 0.
  static void FillRecord(int32_t key0, unsigned group, Record* out);

  WorkloadConfig config;
  std::vector<unsigned> groups;         // key 1 group of each record, by its unshuffled number
  std::vector<int32_t> lookups;         // key 0 values for the get-equal step
  std::vector<int32_t> update_keys;     // distinct key 0 values to update
  std::vector<unsigned> update_groups;  // their new key 1 group (always a different one)
  std::vector<int32_t> delete_keys;     // distinct key 0 values to delete

 private:
  std::vector<uint32_t> order_;  // insert order: a permutation of 0 .. records-1
  std::vector<Record> records_;  // the records of the insert step, in that order
};

// Tracks a scan: counts the records read and whether a key came back in
// ascending order.
struct ScanCheck {
  size_t count = 0;
  bool ordered = true;
  int64_t last_key0 = INT64_MIN;
  uint8_t last_key1[kKey1Size] = {};

  void ByKey0(const Record& r) {
    ++count;
    if (r.Key0() <= last_key0) ordered = false;
    last_key0 = r.Key0();
  }
  void ByKey1(const Record& r) {
    if (count > 0 && std::memcmp(r.Key1(), last_key1, kKey1Size) < 0) ordered = false;
    ++count;
    std::memcpy(last_key1, r.Key1(), kKey1Size);
  }
  void Physical(const Record&) { ++count; }
};

}  // namespace moldar::bench
