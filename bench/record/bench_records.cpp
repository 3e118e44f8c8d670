/*
 * Builds a keyed file from records that are a pure function of their number, and later checks a
 * copy against both the source and that function. Because the key can be turned back into the
 * record number, the check needs no list of what was inserted. File errors are read from Status()
 * after each operation and returned as text.
 */
#include "bench_records.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "record/keyed_file.h"
#include "record/status_text.h"
#include "record_manager.h"

namespace moldar::bench {
namespace {

constexpr uint32_t kKeyMultiplier = 2654435761u;  // odd: i -> i * m is a bijection mod 2^32

// For odd m, m * m leaves 1 modulo 8 (3 * 3 = 9), which gives the first 3 correct bits. The steps
// take that to 6, 12, 24, 48 and 96, past the 32 needed.
constexpr uint32_t InverseModulo2To32(uint32_t m) {
  uint32_t inverse = m;  // right in the lowest 3 bits; each step doubles the bits
  for (int i = 0; i < 5; ++i) inverse *= 2u - m * inverse;
  return inverse;
}
constexpr uint32_t kKeyMultiplierInverse = InverseModulo2To32(kKeyMultiplier);
static_assert(kKeyMultiplier * kKeyMultiplierInverse == 1u);

uint64_t SplitMix64(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True means failure, so callers return false on it; *error is written only then.
bool Failed(const record::KeyedFile& file, const char* what, std::string* error) {
  if (file.Status() == 0) return false;
  *error = std::string(what) + " " + file.Name() + ": " + DescribeStatus(file.Status());
  return true;
}

}  // namespace

void MakeRecord(uint64_t i, uint8_t* out) {
  // Record 1 gets the bits of 2654435761, which read as a signed key are -1640531535. Insertion
  // order is therefore not key order.
  record::StoreU32(out, static_cast<uint32_t>(i) * kKeyMultiplier);
  uint64_t state = i;
  // Each turn writes 8 whole bytes, so kRecordLength must be 4 plus a multiple of 8 or the last
  // copy would run past the record.
  for (size_t at = 4; at < kRecordLength; at += 8) {
    const uint64_t word = SplitMix64(&state);
    std::memcpy(out + at, &word, 8);
  }
}

// Undoes the multiplication in MakeRecord: key -1640531535 gives 1 again.
uint32_t RecordNumberOfKey(int32_t key) { return static_cast<uint32_t>(key) * kKeyMultiplierInverse; }

std::string DescribeStatus(int16_t status) {
  return "status " + std::to_string(status) + " (" + std::string(record::StatusText(status)) + ")";
}

bool BuildSourceFile(const std::string& path, uint64_t records, record::ErrorPolicy* policy, BuildTimes* times,
                     std::string* error) {
  record::KeyedFile file(path, policy);
  // The key has to be described before Create, which makes the file with it.
  file.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER, 0);
  file.Create(0, kRecordLength, kPageSize, 0, RM_CREATE_REPLACE);
  if (Failed(file, "Create", error)) return false;
  file.Open(RM_MODE_ACCELERATED, "");
  if (Failed(file, "Open (accelerated)", error)) return false;

  auto start = std::chrono::steady_clock::now();
  for (uint64_t i = 0; i < records; ++i) {
    // The record is made directly in the file's buffer, so insert_seconds includes the time to
    // generate it.
    MakeRecord(i, file.DataBuffer());
    file.SetRecordLength(kRecordLength);
    file.Insert();
    if (file.Status() != 0) {
      *error = "Insert of record " + std::to_string(i) + " into " + path + ": " + DescribeStatus(file.Status());
      return false;
    }
  }
  times->insert_seconds = SecondsSince(start);
  start = std::chrono::steady_clock::now();
  // Timed apart from the inserts, so work left until the close shows up in close_seconds.
  file.Close();
  times->close_seconds = SecondsSince(start);
  return !Failed(file, "Close", error);
}

bool CompareByKey(const std::string& source, const std::string& copy, uint64_t records, record::ErrorPolicy* policy,
                  std::string* error) {
  record::KeyedFile a(source, policy);
  record::KeyedFile b(copy, policy);
  a.Open(RM_MODE_READ_ONLY, "");
  if (Failed(a, "Open (read-only)", error)) return false;
  b.Open(RM_MODE_READ_ONLY, "");
  if (Failed(b, "Open (read-only)", error)) return false;
  a.SetKeyNumber(0);
  b.SetKeyNumber(0);

  auto expected = std::make_unique<uint8_t[]>(kRecordLength);
  uint64_t count = 0;
  int16_t operation = RM_OP_GET_FIRST;
  for (;; operation = RM_OP_GET_NEXT) {
    a.GetRecord(operation, RM_LOCK_NONE);
    b.GetRecord(operation, RM_LOCK_NONE);
    const std::string where = " at record " + std::to_string(count + 1) + " in key 0 order";
    // Compared before anything else, so a file that ends early is reported as a difference. After
    // this, the status of a stands for both.
    if (a.Status() != b.Status()) {
      *error = "the files differ" + where + ": " + source + " gives " + DescribeStatus(a.Status()) + ", " + copy +
               " gives " + DescribeStatus(b.Status());
      return false;
    }
    if (a.Status() == RM_STATUS_END_OF_FILE) break;
    if (Failed(a, "Get", error)) return false;
    if (a.DataLength() != kRecordLength || b.DataLength() != kRecordLength) {
      *error = "wrong record length" + where + ": " + std::to_string(a.DataLength()) + " and " +
               std::to_string(b.DataLength());
      return false;
    }
    if (std::memcmp(a.DataBuffer(), b.DataBuffer(), kRecordLength) != 0) {
      *error = "the files differ" + where + ": the record bytes are not the same";
      return false;
    }
    const int32_t key = static_cast<int32_t>(record::LoadU32(a.DataBuffer()));
    const uint32_t number = RecordNumberOfKey(key);
    MakeRecord(number, expected.get());
    // Agreement between the files is not enough, as both could hold the same wrong bytes. The
    // number check also refuses a well-formed record that was never inserted, such as number 1000
    // when records is 1000.
    if (number >= records || std::memcmp(a.DataBuffer(), expected.get(), kRecordLength) != 0) {
      *error = "record with key " + std::to_string(key) + where + " is not the record inserted";
      return false;
    }
    ++count;
  }
  // Catches records missing from both files alike, which the pairwise comparison cannot see.
  if (count != records) {
    *error = "the files hold " + std::to_string(count) + " records, not " + std::to_string(records);
    return false;
  }
  a.Close();
  b.Close();
  return true;
}

}  // namespace moldar::bench
