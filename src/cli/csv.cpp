/*
 * Reads CSV one row at a time from a byte source and writes rows back in the same form. Next
 * builds each row through Get, which consumes the byte that Peek looks at, and Peek refills the
 * shared buffer from the source once it is used up. To the parser a failed read looks like the end
 * of the input, so Next tells the two apart by failed_. AppendCsvRow keeps a cell's quoted mark,
 * so an empty quoted cell is still one when it is read again.
 */
#include "cli/csv.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace moldar::cli {

CsvReader::CsvReader(Source source) : source_(std::move(source)) {}

int CsvReader::Peek() {
  if (at_ == buffer_.size()) {
    if (ended_) return -1;
    buffer_.resize(1 << 16);
    const long n = source_(buffer_.data(), buffer_.size());
    if (n <= 0) {
      failed_ = n < 0;
      ended_ = true;
      buffer_.clear();
      at_ = 0;
      return -1;
    }
    buffer_.resize(static_cast<size_t>(n));
    at_ = 0;
  }
  return static_cast<unsigned char>(buffer_[at_]);
}

int CsvReader::Get() {
  const int c = Peek();
  if (c >= 0) ++at_;
  if (c == '\n') ++line_;
  return c;
}

CsvReader::Result CsvReader::Next(CsvRow* row, std::string* error) {
  row->clear();
  if (Peek() < 0) {
    if (failed_) {
      *error = "the input could not be read";
      return Result::kError;
    }
    return Result::kEnd;
  }
  // Taken before the first byte is consumed, since line breaks inside a quoted field move line_
  // past the line the row began on.
  row_line_ = line_;
  CsvCell cell;
  for (;;) {
    int c = Get();
    if (c == '"' && cell.text.empty() && !cell.quoted) {
      cell.quoted = true;
      for (;;) {
        c = Get();
        if (c < 0) {
          *error = "a quoted field that begins on line " + std::to_string(row_line_) + " is not closed";
          return Result::kError;
        }
        if (c == '"') {
          if (Peek() == '"') {
            Get();
            cell.text.push_back('"');
            continue;
          }
          break;
        }
        cell.text.push_back(static_cast<char>(c));
      }
      c = Get();
      if (c == '\r' && Peek() == '\n') c = Get();
      if (c != ',' && c != '\n' && c >= 0) {
        *error = "line " + std::to_string(line_) + ": text after a closing quote";
        return Result::kError;
      }
    } else {
      while (c >= 0 && c != ',' && c != '\n') {
        if (c == '\r' && Peek() == '\n') {
          c = Get();
          break;
        }
        if (c == '"') {
          *error = "line " + std::to_string(line_) + ": a quote inside a field that is not quoted";
          return Result::kError;
        }
        cell.text.push_back(static_cast<char>(c));
        c = Get();
      }
    }
    row->push_back(std::move(cell));
    cell = CsvCell{};
    // A comma at the end of a line leads to one more pass, which adds an empty cell: "a," gives
    // two cells, and a blank line gives a row of one.
    if (c != ',') break;
  }
  if (failed_) {
    *error = "the input could not be read";
    return Result::kError;
  }
  return Result::kRow;
}

CsvReader::Source MemorySource(std::string_view text) {
  // Shared, because std::function may copy the lambda and the copies have to go on from one
  // position. The text itself is not copied and must outlive the source.
  auto at = std::make_shared<size_t>(0);
  return [text, at](char* buffer, size_t size) -> long {
    const size_t n = std::min(size, text.size() - *at);
    std::memcpy(buffer, text.data() + *at, n);
    *at += n;
    return static_cast<long>(n);
  };
}

void AppendCsvRow(const CsvRow& row, std::string* out) {
  for (size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out->push_back(',');
    const std::string& t = row[i].text;
    const bool quote = row[i].quoted || t.find_first_of(",\"\r\n") != std::string::npos;
    if (!quote) {
      out->append(t);
      continue;
    }
    out->push_back('"');
    for (char c : t) {
      if (c == '"') out->push_back('"');
      out->push_back(c);
    }
    out->push_back('"');
  }
  out->append("\r\n");
}

}  // namespace moldar::cli
