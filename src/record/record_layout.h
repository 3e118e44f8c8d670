// Record layouts: the named, typed fields of a record.
//
// A layout is a text file, one field per line:
//
//     # comment
//     NAME POSITION LENGTH TYPE [decimals=N] [null=HH]
//
// POSITION is 1-based, TYPE one of the names of FieldTypeName (the key
// types and `bytes`). Blank lines and text after '#' are ignored. Fields may
// not overlap; the bytes no field covers are added as `bytes` fields named
// `_bytes_P` (P their position), and the variable part of a record past the
// record length as the field `_rest`, so that a layout always accounts for
// every byte of a record.
//
// Without a layout file the fields are the key segments (`key1`, or
// `key1_2` for the second segment of key 1), segments that overlap one
// already taken being left out, with the bytes between them as above.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "record/key_table.h"

namespace moldar::record {

// The key types, and plain bytes.
inline constexpr uint8_t kFieldBytes = 255;

struct LayoutField {
  std::string name;
  uint16_t position = 0;  // 1-based
  uint16_t length = 0;    // 0 for `_rest`: everything past the record length
  uint8_t type = kFieldBytes;
  uint8_t decimals = 0;
  bool has_null = false;  // a value of every byte equal to null_value is null
  uint8_t null_value = 0;
  bool rest = false;  // the variable part
};

struct RecordLayout {
  std::vector<LayoutField> fields;  // in record order
  uint16_t record_length = 0;
  bool variable = false;

  // The field named `name`, or null.
  const LayoutField* Find(std::string_view name) const;
};

struct LayoutError {
  size_t line = 0;    // 1-based; 0 when not tied to a line
  std::string field;  // the field's name or the setting at fault
  std::string message;
  std::string Text() const;
};

// The type a name stands for ("integer", "zstring", "bytes", ...), or none.
std::optional<uint8_t> FieldTypeFromName(std::string_view name);
std::string_view FieldTypeName(uint8_t type);
// The type a key segment's flags and type byte give its bytes.
uint8_t SegmentFieldType(const KeySegmentEntry& segment);

// Parses a layout for records of `record_length` bytes; key segments that
// coincide with a field lend it their null value. False with *error.
bool ParseLayout(std::string_view text, uint16_t record_length, bool variable,
                 std::span<const KeySegmentEntry> segments, RecordLayout* layout, LayoutError* error);
// The layout of the key segments alone.
RecordLayout DefaultLayout(uint16_t record_length, bool variable, std::span<const KeySegmentEntry> segments);
// The text ParseLayout reads back to the same fields (the filled gaps
// left out).
std::string FormatLayout(const RecordLayout& layout);

// The words of one line of the layout and description formats: runs of
// characters other than spaces, tabs and carriage returns.
std::vector<std::string_view> SplitWords(std::string_view line);

// The lines of a layout or description text in turn, each cut at '#' and
// split into words; lines with no words are passed over.
class WordLines {
 public:
  explicit WordLines(std::string_view text) : text_(text) {}
  // False at the end; otherwise the next line's words (never none).
  bool Next(std::vector<std::string_view>* words);
  // The number (from 1) of the line Next gave last.
  size_t LineNumber() const { return line_number_; }

 private:
  std::string_view text_;
  size_t start_ = 0;
  size_t line_number_ = 0;
};

// The whole of `text` as a number in `base`; false when it is empty, out of
// range, or anything is left over.
template <typename T>
bool ParseWholeNumber(std::string_view text, T* out, int base = 10) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace moldar::record
