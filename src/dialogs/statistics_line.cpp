/*
 * Builds the report one line at a time from a file definition, starting from a row of spaces and
 * writing fields over it at fixed columns. StatisticsLine sends the first ten lines to HeaderLine
 * and the later ones to SegmentLine, and both place their text through Put, which keeps the width
 * unchanged. No state is held between calls, so lines can be asked for in any order. The printed
 * form is a separate step that swaps the arrow bytes for letters.
 */
#include "dialogs/statistics_line.h"

#include <algorithm>

#include "record/key_table.h"

namespace moldar::dialogs {
namespace {

using record::FileSpecHeader;
using record::KeySegmentSpec;

constexpr char kArrowUp = 24;
constexpr char kArrowDown = 25;
constexpr char kRule = static_cast<char>(196);

// Writes `text` over `line` from 1-based `column`, cut at the line's end.
void Put(std::string& line, size_t column, std::string_view text) {
  // Columns count from 1, so 0 is rejected before the subtraction below could wrap around.
  if (column == 0 || column > line.size()) return;
  const size_t at = column - 1;
  // The line keeps its length: at column 59 of a 69-character line, 11 characters fit and the rest
  // is dropped.
  const size_t count = std::min(text.size(), line.size() - at);
  line.replace(at, count, text.substr(0, count));
}

std::string RightAligned(uint64_t value, size_t width) {
  std::string text = std::to_string(value);
  // A value wider than the field is not cut: 123456 in width 5 gives six characters, which run one
  // column further to the right.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string_view YesNo(uint16_t flags, uint16_t mask) { return (flags & mask) != 0 ? "Yes" : "No"; }

std::string_view FreeSpaceText(uint16_t file_flags) {
  switch (file_flags & RM_FILE_FREE_SPACE_MASK) {
    case RM_FILE_FREE_SPACE_10:
      return "10 %";
    case RM_FILE_FREE_SPACE_20:
      return "20 %";
    case RM_FILE_FREE_SPACE_30:
      return "30 %";
    // Leaves the field blank, since Put then writes nothing.
    default:
      return "";
  }
}

std::string_view TypeText(const KeySegmentSpec& segment) {
  // The extended type flag decides first; the binary flag counts only for segments without it.
  if (segment.flags & RM_KEY_EXTENDED_TYPE) return record::KeyTypeShortName(segment.type);
  return (segment.flags & RM_KEY_BINARY) ? "Binary" : "String";
}

void HeaderLine(std::string& line, const FileSpecHeader& h, const StatisticsLiveValues& live, int n) {
  switch (n) {
    case 1:
      Put(line, 3, "Record Length   : " + std::to_string(h.record_length));
      Put(line, 38, "Record Count    : " + std::to_string(h.number_of_records));
      break;
    case 2:
      Put(line, 3, "Page Size       : " + std::to_string(h.page_size));
      Put(line, 38, "Unused Pages    : " + std::to_string(h.unused_pages));
      break;
    case 3:
      Put(line, 3, "Variable Length :");
      Put(line, 21, YesNo(h.file_flags, RM_FILE_VARIABLE_LENGTH));
      Put(line, 38, "Compressed      :");
      Put(line, 56, YesNo(h.file_flags, RM_FILE_COMPRESSION));
      break;
    case 4:
      Put(line, 3, "Key Only        :");
      Put(line, 21, YesNo(h.file_flags, RM_FILE_KEY_ONLY));
      Put(line, 38, "Blank Truncation:");
      Put(line, 56, YesNo(h.file_flags, RM_FILE_BLANK_TRUNCATION));
      break;
    case 5:
      Put(line, 3, "Preallocation   :");
      Put(line, 21, YesNo(h.file_flags, RM_FILE_PREALLOCATION));
      Put(line, 38, "Free Threshold  :");
      Put(line, 56, FreeSpaceText(h.file_flags));
      break;
    case 6:
      Put(line, 3, "Key Count       : " + std::to_string(h.number_of_keys));
      Put(line, 38, "Longest Key     : " + std::to_string(live.longest_key));
      break;
    case 7:
      Put(line, 3, "Total Segments  : " + std::to_string(live.segment_count));
      Put(line, 38, "Current Index   : " + std::to_string(live.current_key_number));
      break;
    case 9:
      Put(line, 3, "Key    Pos   Size   Type     Dup Mod Man Alt Sup Nul       Total");
      break;
    case 10:
      Put(line, 3, std::string(65, kRule));
      break;
    default:
      break;
  }
}

void SegmentLine(std::string& line, const record::FileSpecBuffer& file_spec, size_t segment) {
  // The key a segment belongs to: the number of keys that end before it.
  // Every entry of the table is grouped, whatever the key count says, so
  // that each line the report has names its key.
  const record::DefinitionKeys keys = record::ReadDefinitionKeys(file_spec, file_spec.size(), record::kMaxKeys);
  uint64_t key_number = 0;
  // Adds up the segments of the keys until the sum passes this one. With keys of 2 and 1 segments,
  // segment 2 is not below 2 but is below 3, so it belongs to key 1. A segment beyond the grouped
  // ones gets the number of keys.
  for (size_t first = 0; key_number < keys.keys.size(); ++key_number) {
    first += keys.keys[key_number].size();
    if (segment < first) break;
  }
  const KeySegmentSpec seg = record::ReadKeySegmentSpec(file_spec, segment);
  // The widths make the numbers end under their headings: the position fills columns 8 to 12, and
  // "Pos" stands in 10 to 12.
  Put(line, 3, RightAligned(key_number, 3));
  Put(line, 8, RightAligned(seg.position, 5));
  Put(line, 15, RightAligned(seg.length, 5));
  Put(line, 22, TypeText(seg));
  Put(line, 32, YesNo(seg.flags, RM_KEY_DUPLICATES));
  Put(line, 36, YesNo(seg.flags, RM_KEY_MODIFIABLE));
  Put(line, 40, YesNo(seg.flags, RM_KEY_MANUAL));
  Put(line, 44, YesNo(seg.flags, RM_KEY_ALT_COLLATING));
  Put(line, 48, YesNo(seg.flags, RM_KEY_SUPPLEMENTAL));
  // Without the null flag the column stays blank, which tells "no null value" from a null value of
  // 0.
  if (seg.flags & RM_KEY_NULL) Put(line, 52, RightAligned(seg.null_value, 3));
  Put(line, 56, std::string(1, (seg.flags & RM_KEY_DESCENDING) ? kArrowDown : kArrowUp));
  Put(line, 59, RightAligned(seg.distinct_values, 8));
}

}  // namespace

std::string StatisticsLine(const record::FileSpecBuffer& file_spec, uint16_t line_count,
                           const StatisticsLiveValues& live, int n) {
  std::string line(kStatisticsLineWidth, ' ');
  if (n < 1 || n > line_count) return line;
  if (n <= kStatisticsHeaderLines) {
    HeaderLine(line, record::ReadFileSpecHeader(file_spec), live, n);
    return line;
  }
  const size_t segment = static_cast<size_t>(n - kStatisticsHeaderLines - 1);
  // Keeps the read within the segment table; a line number beyond it gives a blank line.
  if (segment < record::kMaxKeySegments) SegmentLine(line, file_spec, segment);
  return line;
}

std::string PrintedStatisticsLine(std::string_view line) {
  std::string out(line);
  // Replaces byte for byte, so the columns stay aligned; other bytes, the rule's among them, pass
  // unchanged.
  for (char& c : out) {
    if (c == kArrowUp)
      c = 'A';
    else if (c == kArrowDown)
      c = 'D';
  }
  return out;
}

}  // namespace moldar::dialogs
