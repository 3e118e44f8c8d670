// The page size calculator's arithmetic and the lines of its table.
//
// For a record size and a number of keys that allow duplicates, each of the
// eight page sizes the record manager accepts (512 to 4096 in steps of 512)
// gets a row: how many records a data page of the record manager holds (its
// own layout: a page header, and a slot per record with the record's
// state, stamp and an order number for each key with duplicates), the
// usable bytes left over and the share of the usable bytes (the page less
// its header) the records' data fill. The best page size
// is the one with the highest share, the smaller one on a tie.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "record_manager.h"

namespace moldar::dialogs {

inline constexpr int32_t kMinRecordSize = 1;
inline constexpr int32_t kMaxRecordSize = 4096;
inline constexpr int32_t kMinDuplicateKeys = 0;
inline constexpr int32_t kMaxDuplicateKeys = RM_MAX_KEYS;
inline constexpr int kPageSizeRowCount = 8;

struct PageSizeRow {
  uint16_t page_size = 0;
  uint16_t records_per_page = 0;
  uint16_t bytes_left = 0;
  double percent_used = 0.0;
};

struct PageSizeTable {
  std::array<PageSizeRow, kPageSizeRowCount> rows{};
  uint16_t best_page_size = 512;
};

// The eight rows and the best page size; none when the record size lies
// outside 1–4096 or the duplicate key count outside 0–24.
std::optional<PageSizeTable> ComputePageSizes(int32_t record_size, int32_t duplicate_key_count);

// The table's heading line and the rule under it (45 CP437 0xC4 characters).
inline constexpr char kPageSizeHeading[] = "Page Size   Per Page   Bytes Left   % Used";
std::string PageSizeRule();

// A row's line: 42 characters with the page size in columns 3–6, the
// records per page in 15–18, the bytes left in 26–29 (right-justified) and
// the percent used with two decimals in 37–42.
std::string PageSizeRowLine(const PageSizeRow& row);

// "Best page size is <size> Bytes".
std::string BestPageSizeLine(uint16_t best_page_size);

}  // namespace moldar::dialogs
