// Order-preserving encoding of key values.
//
// A key is one or more consecutive segments; its value is the bytes of its
// segments laid end to end, exactly as a key buffer carries it. EncodeKey
// turns such a value into a byte string whose memcmp order is the key's
// order, so the B+trees compare keys with memcmp alone. Every segment's
// encoding has a length fixed by its definition, so segments never bleed
// into each other.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace moldar::engine {

// Key flags of a segment definition.
enum KeyFlag : uint16_t {
  kKeyDuplicates = 0x0001,
  kKeyModifiable = 0x0002,
  kKeyBinary = 0x0004,  // old-style binary; read only when kKeyExtendedType is clear
  kKeyNull = 0x0008,
  kKeySegmented = 0x0010,  // the next segment belongs to the same key
  kKeyAltCollating = 0x0020,
  kKeyDescending = 0x0040,
  kKeySupplemental = 0x0080,
  kKeyExtendedType = 0x0100,  // the type byte is valid
  kKeyManual = 0x0200,
};

// Key type codes (valid when kKeyExtendedType is set).
enum KeyType : uint8_t {
  kTypeString = 0,
  kTypeInteger = 1,
  kTypeFloat = 2,
  kTypeDate = 3,
  kTypeTime = 4,
  kTypeDecimal = 5,
  kTypeMoney = 6,
  kTypeLogical = 7,
  kTypeNumeric = 8,
  kTypeBFloat = 9,
  kTypeLString = 10,
  kTypeZString = 11,
  kTypeUnsignedBinary = 14,
  kTypeAutoIncrement = 15,
};

struct SegmentDef {
  uint16_t position = 1;  // 1-based byte offset in the record
  uint16_t length = 0;
  uint16_t flags = {};
  uint8_t type = 0;
  uint8_t null_value = 0;
};

// The type a segment is ordered by: its type byte when kKeyExtendedType is
// set, otherwise kTypeUnsignedBinary for kKeyBinary and kTypeString.
uint8_t EffectiveType(const SegmentDef& segment);

// True when the type accepts the segment's length (Integer 1, 2, 4 or 8;
// Float 4 or 8; Date and Time 4; ...). Codes 12 and 13 and unknown codes
// are refused.
bool SegmentTypeValid(const SegmentDef& segment);

// Appends the order-preserving encoding of `value` (the key's segments end
// to end; value.size() must equal the sum of their lengths) to *out.
// `collation` is the 256-byte mapping of the file's alternate collating
// sequence, or nullptr; it applies to segments with kKeyAltCollating.
// Descending segments are encoded so that their order is reversed.
void EncodeKey(std::span<const SegmentDef> segments, const uint8_t* collation, std::span<const uint8_t> value,
               std::string* out);

// The length EncodeKey appends for these segments.
size_t EncodedLength(std::span<const SegmentDef> segments);

// Gathers a key's value from a record; false when a segment lies past the
// end of the record.
bool ExtractKeyValue(std::span<const SegmentDef> segments, std::span<const uint8_t> record, std::string* value);

// A null key is left out of its index: with kKeyNull on the key's segments,
// true when every byte of every segment equals that segment's null value;
// with kKeyManual, when any one segment is entirely its null value.
bool IsNullKey(std::span<const SegmentDef> segments, std::span<const uint8_t> value);

}  // namespace moldar::engine
