// Real record files for tests, made through the record layer's file object
// (each step checked with the test's assertions).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record/keyed_file.h"

namespace moldar::test_support {

// A key segment of a record file (a key has one or more).
struct TestSegment {
  uint16_t position;
  uint16_t length;
  uint16_t flags;
  uint8_t type;
};

// Creates a record file of fixed-length records with these key segments.
void CreateRecordFile(const std::string& path, uint16_t record_length, const std::vector<TestSegment>& segments,
                      uint16_t file_flags = 0);

// A file of 20-byte records with `keys` string keys (key k over bytes
// 1 + 4k .. 4 + 4k) and `records` records "R000", "R001", ... in every key;
// returns its path, dir + "/" + name.
std::string MakeTestFile(const std::string& dir, const std::string& name, int keys, int records);

// The numbered test file: 40-byte records, record i (1 .. count) holding
//   1..8    its number as 8 digits ("00000042"), key 0 (String, unique)
//   9..12   i * 7 as a 32-bit integer, key 1 (Integer, duplicates, descending)
//   13..40  "Record 42" padded with spaces
inline constexpr uint16_t kNumberedRecordLength = 40;
void CreateNumberedFile(const std::string& path, int count, int16_t open_mode = RM_MODE_NORMAL);
// The record number at the start of a line showing a record of that file.
int NumberOfLine(const std::string& line);

}  // namespace moldar::test_support
