// The lines of the file statistics report, 69 characters each (CP437):
//
//   1..7   the file's parameters and flags in two columns
//   8      empty
//   9      "Key    Pos   Size   Type     Dup Mod Man Alt Sup Nul       Total"
//   10     a rule of 65 line characters (code 196)
//   11..   one line per key segment: key number, position, length, type,
//          Dup/Mod/Man/Alt/Sup as Yes/No, null value, an arrow for the
//          order (24 ascending, 25 descending) and the unique value count
//
// Most values come from the definition Stat returned; longest key, segment
// count and current key number are the file object's values of the moment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "record/file_layout.h"

namespace moldar::dialogs {

inline constexpr size_t kStatisticsLineWidth = 69;
// Report lines before the first segment line.
inline constexpr uint16_t kStatisticsHeaderLines = 10;

struct StatisticsLiveValues {
  uint16_t longest_key = 0;
  uint16_t segment_count = 0;
  int16_t current_key_number = 0;
};

// Line n (from 1) of the report on `file_spec`, which has `line_count` lines
// (10 + its segments); every n outside 1..line_count gives 69 spaces.
std::string StatisticsLine(const record::FileSpecBuffer& file_spec, uint16_t line_count,
                           const StatisticsLiveValues& live, int n);

// The line as printed: the arrows 24 and 25 become 'A' and 'D'.
std::string PrintedStatisticsLine(std::string_view line);

}  // namespace moldar::dialogs
