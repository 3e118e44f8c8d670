/*
 * Computes how well records of a given size fill each page size and formats the result as
 * fixed-width text. ComputePageSizes builds the rows and picks the best; PageSizeRowLine lays one
 * row out by column with PutRight and Field.
 */
#include "dialogs/page_size_table.h"

#include <cstdio>
#include <string_view>

#include "record_manager.h"

namespace moldar::dialogs {
namespace {

constexpr int32_t kPageStep = RM_PAGE_SIZE_STEP;
constexpr size_t kRowLineWidth = 42;

// Writes `text` right-justified so that it ends at 1-based column `last`
// (a text too long for the columns before it keeps its start).
void PutRight(std::string& line, size_t last, std::string_view text) {
  // For "1024" and last 6, start is 2, so the text fills columns 3 to 6 and the line keeps its
  // length.
  const size_t start = text.size() < last ? last - text.size() : 0;
  line.replace(start, last - start, text.substr(0, last - start));
}

std::string Field(int value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*d", width, value);
  return buffer;
}

}  // namespace

std::optional<PageSizeTable> ComputePageSizes(int32_t record_size, int32_t duplicate_key_count) {
  // Both ranges are checked before the casts to uint16_t below, which would silently wrap a
  // negative value.
  if (record_size < kMinRecordSize || record_size > kMaxRecordSize) return std::nullopt;
  if (duplicate_key_count < kMinDuplicateKeys || duplicate_key_count > kMaxDuplicateKeys) {
    return std::nullopt;
  }
  PageSizeTable table;
  for (int i = 0; i < kPageSizeRowCount; ++i) {
    PageSizeRow& row = table.rows[static_cast<size_t>(i)];
    const int32_t page = kPageStep * (i + 1);
    // The engine's own layout: what a page of a file this program makes
    // really holds.
    const int32_t usable = page - RM_DATA_PAGE_HEADER;
    uint16_t slot = 0;
    const uint16_t count = RecordManagerRecordsPerPage(static_cast<uint16_t>(record_size), static_cast<uint16_t>(page),
                                                       0, static_cast<uint16_t>(duplicate_key_count), &slot);
    row.page_size = static_cast<uint16_t>(page);
    // No record fits: the counts and the share stay 0, so the row loses to one that holds a
    // record.
    if (count == 0) continue;
    row.records_per_page = count;
    // The slot includes the overhead per record, while the share counts data alone: 4 records of
    // 100 bytes in slots of 110 would leave 60 of 500 usable bytes, at 80.0 percent.
    row.bytes_left = static_cast<uint16_t>(usable - int32_t{count} * slot);
    row.percent_used = static_cast<double>(int32_t{count} * record_size) / usable * 100.0;
  }
  size_t best = 0;
  for (size_t i = 1; i < table.rows.size(); ++i) {
    if (table.rows[i].percent_used > table.rows[best].percent_used) best = i;
  }
  table.best_page_size = table.rows[best].page_size;
  return table;
}

std::string PageSizeRule() { return std::string(45, '\xC4'); }

std::string PageSizeRowLine(const PageSizeRow& row) {
  std::string line(kRowLineWidth, ' ');
  PutRight(line, 6, Field(row.page_size, 4));
  PutRight(line, 18, Field(row.records_per_page, 4));
  PutRight(line, 29, Field(row.bytes_left, 4));
  char percent[32];
  // Six places are enough for "100.00"; 87.5 becomes " 87.50".
  std::snprintf(percent, sizeof percent, "%6.2f", row.percent_used);
  PutRight(line, 42, percent);
  line.resize(kRowLineWidth);
  return line;
}

std::string BestPageSizeLine(uint16_t best_page_size) {
  return "Best page size is " + std::to_string(best_page_size) + " Bytes";
}

}  // namespace moldar::dialogs
