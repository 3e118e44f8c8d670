// The benchmark's record file: fixed-length records of 100 bytes, key 0 a
// unique signed 4-byte Integer in the first four bytes, then 96 bytes that
// follow from the record's number, so that a record changed or paired
// with the wrong key is seen when the files are compared.
//
// Record i has the key i * 2654435761 (mod 2^32, read as signed): the keys
// are unique, spread over the whole signed range (negative values
// included) and arrive in no particular order when records are inserted
// by number.
#pragma once

#include <cstdint>
#include <string>

#include "record/error_policy.h"

namespace moldar::bench {

inline constexpr uint16_t kRecordLength = 100;
inline constexpr uint16_t kPageSize = 4096;

// Record i's kRecordLength bytes into `out`.
void MakeRecord(uint64_t i, uint8_t* out);
// The number of the record whose key is `key`.
uint32_t RecordNumberOfKey(int32_t key);

struct BuildTimes {
  double insert_seconds = 0;  // the inserts
  double close_seconds = 0;   // the close that commits what the accelerated mode held back
};

// Creates `path` (replacing it), opens it in the accelerated mode (-1),
// inserts records 0 to records-1 in that order through KeyedFile and
// closes it, timing the inserts and the close. False with *error when a
// call fails.
bool BuildSourceFile(const std::string& path, uint64_t records, record::ErrorPolicy* policy, BuildTimes* times,
                     std::string* error);

// Walks `source` and `copy` along key 0, both opened read-only, and
// compares them record by record: the same statuses, lengths and bytes,
// each source record the one its key belongs to, and `records` records in
// all. False with *error at the first difference.
bool CompareByKey(const std::string& source, const std::string& copy, uint64_t records, record::ErrorPolicy* policy,
                  std::string* error);

// A status as "status N (text)".
std::string DescribeStatus(int16_t status);

}  // namespace moldar::bench
