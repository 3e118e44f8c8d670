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

#include "record_manager.h"

namespace moldar::engine {

// Key flags (RM_KEY_*) and key types (RM_TYPE_*, read when
// RM_KEY_EXTENDED_TYPE is set; old-style RM_KEY_BINARY only when it is
// clear) are those of include/record_manager.h.
struct SegmentDef {
  uint16_t position = 1;  // 1-based byte offset in the record
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = 0;
  uint8_t null_value = 0;
};

// The type a segment is ordered by: its type byte when RM_KEY_EXTENDED_TYPE is
// set, otherwise RM_TYPE_UNSIGNED_BINARY for RM_KEY_BINARY and RM_TYPE_STRING.
uint8_t EffectiveType(const SegmentDef& segment);

// True when the type accepts the segment's length (Integer 1, 2, 4 or 8;
// Float 4 or 8; Date and Time 4; ...). Codes 12 and 13 and unknown codes
// are refused.
bool SegmentTypeValid(const SegmentDef& segment);

// Appends the order-preserving encoding of `value` (the key's segments end
// to end; value.size() must equal the sum of their lengths) to *out.
// `collation` is the 256-byte mapping of the file's alternate collating
// sequence, or nullptr; it applies to segments with RM_KEY_ALT_COLLATING.
// Descending segments are encoded so that their order is reversed.
void EncodeKey(std::span<const SegmentDef> segments, const uint8_t* collation, std::span<const uint8_t> value,
               std::string* out);

// The length EncodeKey appends for these segments.
size_t EncodedLength(std::span<const SegmentDef> segments);

// Gathers a key's value from a record; false when a segment lies past the
// end of the record.
bool ExtractKeyValue(std::span<const SegmentDef> segments, std::span<const uint8_t> record, std::string* value);

// A null key is left out of its index: with RM_KEY_NULL on the key's segments,
// true when every byte of every segment equals that segment's null value;
// with RM_KEY_MANUAL, when any one segment is entirely its null value.
bool IsNullKey(std::span<const SegmentDef> segments, std::span<const uint8_t> value);

}  // namespace moldar::engine
