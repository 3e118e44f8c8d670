// CSV as RFC 4180: fields separated by commas, records by CR LF (a lone LF
// is read as well), a field quoted when it holds a comma, a quote, CR or
// LF, a quote inside quotes doubled. A cell remembers whether it was
// quoted, so that an empty quoted cell ("") and an empty cell can mean
// different things to the caller.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace moldar::cli {

struct CsvCell {
  std::string text;
  bool quoted = false;
  bool operator==(const CsvCell&) const = default;
};

using CsvRow = std::vector<CsvCell>;

// Reads rows from a source of bytes.
class CsvReader {
 public:
  // Fills up to `size` bytes; returns the count, 0 at the end, -1 on failure.
  using Source = std::function<long(char* buffer, size_t size)>;
  explicit CsvReader(Source source);

  enum class Result { kRow, kEnd, kError };
  // The next row; kError with *error on malformed input or a failed read.
  Result Next(CsvRow* row, std::string* error);
  // The line the last row began on (1-based).
  size_t Line() const { return row_line_; }

 private:
  // The next byte, or -1 at the end (*failed set when the read failed).
  int Get();
  int Peek();

  Source source_;
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  size_t line_ = 1;
  size_t row_line_ = 0;
};

// Reads rows from text in memory.
CsvReader::Source MemorySource(std::string_view text);

// Appends one row, ending in CR LF.
void AppendCsvRow(const CsvRow& row, std::string* out);

}  // namespace moldar::cli
