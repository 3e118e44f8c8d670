// Reads any bytes as CSV without a fault; the rows it reads, written out
// again, read back as the same rows.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/csv.h"

using moldar::cli::AppendCsvRow;
using moldar::cli::CsvReader;
using moldar::cli::CsvRow;
using moldar::cli::MemorySource;

namespace {

std::vector<CsvRow> ReadAll(std::string_view text, bool* failed) {
  CsvReader reader(MemorySource(text));
  std::vector<CsvRow> rows;
  CsvRow row;
  std::string error;
  *failed = false;
  for (;;) {
    const CsvReader::Result r = reader.Next(&row, &error);
    if (r == CsvReader::Result::kEnd) break;
    if (r == CsvReader::Result::kError) {
      *failed = true;
      break;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  bool failed = false;
  const std::vector<CsvRow> rows = ReadAll(input, &failed);
  std::string written;
  for (const CsvRow& row : rows) AppendCsvRow(row, &written);
  bool again_failed = false;
  const std::vector<CsvRow> again = ReadAll(written, &again_failed);
  if (again_failed || again.size() != rows.size()) std::abort();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (again[i].size() != rows[i].size()) std::abort();
    for (size_t k = 0; k < rows[i].size(); ++k) {
      if (again[i][k].text != rows[i][k].text) std::abort();
      // An empty cell keeps whether it was quoted.
      if (rows[i][k].text.empty() && again[i][k].quoted != rows[i][k].quoted) std::abort();
    }
  }
  return 0;
}
