// Per-type segment encoders behind EncodeKey. Each writes exactly the
// encoded length CodecFor gives for its segment, in ascending order;
// EncodeKey complements the result for descending segments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/key_codec.h"

namespace moldar::engine {

// Longest segment a key may have: key buffers hold at most 255 bytes.
inline constexpr uint16_t kMaxSegmentLength = 255;

namespace detail {

// src: the segment's n bytes; collation: 256-byte table or nullptr;
// dst: room for the codec's length.
using SegmentEncoder = void (*)(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);

struct SegmentCodec {
  SegmentEncoder encode;
  size_t length;
};

SegmentCodec CodecFor(const SegmentDef& segment);

// Strings (key_codec_strings.cpp).
void EncodeBytes(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeCollatedString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeLString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeZString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
// n + 1 bytes: the collated text, then its length.
void EncodeCollatedZString(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);

// Numbers, dates and times (key_codec_numbers.cpp).
void EncodeSignedInteger(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeUnsignedInteger(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeIeeeFloat(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeMbfFloat(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeDate(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeTime(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodePackedDecimal(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);
void EncodeZonedNumeric(const uint8_t* src, size_t n, const uint8_t* collation, uint8_t* dst);

}  // namespace detail
}  // namespace moldar::engine
