/*
 * Lays out a text table in two passes and formats the numbers for it. Print first finds the widest
 * cell of each column, header included, then writes the header, a dashed rule and the rows, all
 * padded to those widths. The header fixes the number of columns: cells beyond it are neither
 * measured nor printed.
 */
#include "result_table.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace moldar::bench {
namespace {

// Display width of UTF-8 text: its code points.
size_t Width(const std::string& s) {
  // Continuation bytes (10xxxxxx) are not counted, so "≥" takes three bytes but counts as one.
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintRow(std::FILE* out, const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
  for (size_t i = 0; i < widths.size(); ++i) {
    const std::string cell = i < cells.size() ? cells[i] : std::string();
    // The subtraction is unsigned, so no cell may be wider than its column; Print's measuring pass
    // ensures this.
    const std::string pad(widths[i] - Width(cell), ' ');
    std::fprintf(out, "%s%s%s", i == 0 ? "" : "  ", i == 0 ? cell.c_str() : pad.c_str(),
                 i == 0 ? pad.c_str() : cell.c_str());
  }
  std::fputc('\n', out);
}

}  // namespace

void ResultTable::Print(std::FILE* out) const {
  std::vector<size_t> widths(header_.size(), 0);
  for (size_t i = 0; i < header_.size(); ++i) widths[i] = Width(header_[i]);
  for (const auto& row : rows_)
    for (size_t i = 0; i < row.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], Width(row[i]));
  PrintRow(out, header_, widths);
  size_t total = 0;
  for (size_t w : widths) total += w;
  // Two spaces stand between columns: widths 5, 3 and 4 give 12 + 4 = 16 dashes.
  total += 2 * (widths.size() - 1);
  std::fprintf(out, "%s\n", std::string(total, '-').c_str());
  for (const auto& row : rows_) PrintRow(out, row, widths);
}

std::string FormatNumber(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(value));
  const std::string_view digits(buffer);
  // Without a point find returns npos, and min turns that into the full length.
  const size_t whole = std::min(digits.find('.'), digits.size());
  std::string text;
  if (value < 0) text.push_back('-');
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 1234567.8 whole is 7, so commas go in before digits 1 and 4, where 6 and 3 whole digits
    // remain.
    if (i != 0 && i < whole && (whole - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

}  // namespace moldar::bench
