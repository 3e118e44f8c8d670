// A plain text table with a header row and columns sized to their
// contents; the first column is aligned left, the others right.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace moldar::bench {

class ResultTable {
 public:
  explicit ResultTable(std::vector<std::string> header) : header_(std::move(header)) {}
  // A row; missing cells are empty.
  void AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  void Print(std::FILE* out) const;

 private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// `value` with `decimals` digits after the point and thousands separated
// by commas ("1,234,567.8").
std::string FormatNumber(double value, int decimals);

}  // namespace moldar::bench
