// Field values: the bytes of a layout field as a typed value, and back.
//
// Every value a field's bytes decode to encodes back to the same bytes:
// where the bytes have no exact value of the field's type (a NaN, a
// Decimal with an unusual sign nibble, a ZString with bytes after its NUL,
// a length the type does not have), the value is the text "\#" followed by
// the bytes in hex, which every type reads back as those bytes.
//
// Text is UTF-8: each byte is its code-page 437 character, except the
// control bytes 00-1F and 7F, written "\xHH", and the backslash, written
// "\\". So "\#" never begins a text of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record/record_layout.h"

namespace moldar::record {

struct FieldValue {
  enum class Kind : uint8_t {
    kNull,
    kBool,
    kInteger,   // integer
    kUnsigned,  // unsigned_integer
    kReal,      // real (a JSON number, shortest form that reads back)
    kNumber,    // text: a decimal number written as it stands (Decimal, Money, Numeric)
    kText,      // text
  };
  Kind kind = Kind::kNull;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double real = 0;
  std::string text;

  static FieldValue Null() { return {}; }
  static FieldValue Text(std::string t) {
    FieldValue v;
    v.kind = Kind::kText;
    v.text = std::move(t);
    return v;
  }
  // The value as text (what CSV writes).
  std::string ToText() const;
};

// The value of `bytes` (the field's bytes; for `_rest` whatever follows
// the record length).
FieldValue DecodeField(const LayoutField& field, std::span<const uint8_t> bytes);

// Writes `value` into `out` (field.length bytes; for `_rest` the bytes
// are appended to *rest instead). False with *error when the value does not
// fit the type: nothing is then written.
bool EncodeField(const LayoutField& field, const FieldValue& value, std::span<uint8_t> out, std::string* rest,
                 std::string* error);
// The same from text (a CSV cell): numbers, booleans and "\#" forms are
// read as the type asks.
bool EncodeFieldText(const LayoutField& field, std::string_view text, std::span<uint8_t> out, std::string* rest,
                     std::string* error);

// Code-page 437 bytes to escaped UTF-8 text and back (false on a
// character that has no byte, or a bad escape).
std::string BytesToText(std::span<const uint8_t> bytes);
bool TextToBytes(std::string_view text, std::string* bytes);

}  // namespace moldar::record
