// Key field values as display text.
//
// FormatKeyField turns the bytes of one key field of a record into the text
// the key browser shows for it, according to the field's key type. Texts are
// CP437 byte strings of at most kMaxFieldText characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace moldar::views {

inline constexpr size_t kMaxFieldText = 255;

// Key type codes as the key segment table carries them.
enum FieldType : uint8_t {
  kFieldString = 0,
  kFieldInteger = 1,
  kFieldFloat = 2,
  kFieldDate = 3,
  kFieldTime = 4,
  kFieldDecimal = 5,
  kFieldMoney = 6,
  kFieldLogical = 7,
  kFieldNumeric = 8,
  kFieldBFloat = 9,
  kFieldLString = 10,
  kFieldZString = 11,
  kFieldUnsignedBinary = 14,
  kFieldAutoIncrement = 15,
};

// The type code to format a segment by: its key type byte when the key flags
// carry the extended-type flag 0x0100; for old-style definitions Unsigned
// Binary when they carry the binary flag 0x0004, else String.
uint8_t KeyFieldType(uint16_t key_flags, uint8_t key_type);

// The text of the field of `length` bytes at `offset` in `buffer` (the whole
// data buffer, so that the types that may read on past their field know
// where to stop). Bytes outside `buffer` are never read:
//  - a field that does not lie wholly inside the buffer, and a Date or Time
//    whose 4 bytes do not, give "ERROR" (padded to 15 for BFloat);
//  - an LString whose count runs past the buffer, or a ZString without a NUL
//    before the end of the buffer, end their text at the buffer's end.
// Codes 12, 13 and above 15 give an empty text.
std::string FormatKeyField(uint8_t key_type, std::span<const uint8_t> buffer, size_t offset, size_t length);

// `value` in fixed-point notation with `decimals` digits after the point,
// rounded to the nearest last digit (exact ties to even), '-' in front of
// negative values; at most 18 significant digits, any digit after the
// eighteenth written as '0'. Infinities give "INF" or "-INF", NaNs "NAN".
// The text is right-aligned in `width` (never cut).
std::string FormatFixedPoint(double value, int decimals, size_t width);

}  // namespace moldar::views
