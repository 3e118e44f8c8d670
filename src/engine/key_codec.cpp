// Segment dispatch, validity, key extraction and null detection. The
// per-type encoders live in key_codec_strings.cpp and key_codec_numbers.cpp.
#include "engine/key_codec.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/key_codec_segment.h"

namespace moldar::engine {

uint8_t EffectiveType(const SegmentDef& segment) {
  if (segment.flags & kKeyExtendedType) return segment.type;
  return (segment.flags & kKeyBinary) ? kTypeUnsignedBinary : kTypeString;
}

namespace {

bool OneOf(uint16_t length, std::initializer_list<uint16_t> allowed) {
  for (uint16_t a : allowed) {
    if (length == a) return true;
  }
  return false;
}

}  // namespace

bool SegmentTypeValid(const SegmentDef& segment) {
  const uint16_t n = segment.length;
  if (n < 1 || n > kMaxSegmentLength) return false;
  if (!(segment.flags & kKeyExtendedType)) return true;  // String or old binary: any length
  switch (segment.type) {
    case kTypeString:
    case kTypeLString:
    case kTypeZString:
    case kTypeDecimal:
    case kTypeMoney:
    case kTypeNumeric:
      return true;
    case kTypeInteger:
    case kTypeUnsignedBinary:
      return OneOf(n, {1, 2, 4, 8});
    case kTypeAutoIncrement:
      return OneOf(n, {2, 4, 8});
    case kTypeFloat:
    case kTypeBFloat:
      return OneOf(n, {4, 8});
    case kTypeDate:
    case kTypeTime:
      return n == 4;
    case kTypeLogical:
      return OneOf(n, {1, 2});
    default:
      return false;
  }
}

namespace detail {

SegmentCodec CodecFor(const SegmentDef& segment) {
  const uint16_t n = segment.length;
  const bool alt = (segment.flags & kKeyAltCollating) != 0;
  if (n < 1 || n > kMaxSegmentLength) return {EncodeBytes, n};
  if (!(segment.flags & kKeyExtendedType)) {
    // Old-style keys: text, or an unsigned little-endian number of any length.
    if (segment.flags & kKeyBinary) return {EncodeUnsignedInteger, n};
    return {alt ? EncodeCollatedString : EncodeBytes, n};
  }
  // A definition the type refuses is still encoded, bytewise, so that the
  // codec stays total; the engine refuses such definitions at create time.
  if (!SegmentTypeValid(segment)) return {EncodeBytes, n};
  switch (segment.type) {
    case kTypeString:
      return {alt ? EncodeCollatedString : EncodeBytes, n};
    case kTypeLString:
      return {EncodeLString, n};
    case kTypeZString:
      if (alt) return {EncodeCollatedZString, static_cast<size_t>(n) + 1};
      return {EncodeZString, n};
    case kTypeInteger:
    case kTypeAutoIncrement:
      return {EncodeSignedInteger, n};
    case kTypeUnsignedBinary:
    case kTypeLogical:
      return {EncodeUnsignedInteger, n};
    case kTypeFloat:
      return {EncodeIeeeFloat, n};
    case kTypeBFloat:
      return {EncodeMbfFloat, n};
    case kTypeDate:
      return {EncodeDate, n};
    case kTypeTime:
      return {EncodeTime, n};
    case kTypeDecimal:
    case kTypeMoney:
      return {EncodePackedDecimal, n};
    case kTypeNumeric:
      return {EncodeZonedNumeric, static_cast<size_t>(n) + 1};
    default:
      return {EncodeBytes, n};
  }
}

}  // namespace detail

size_t EncodedLength(std::span<const SegmentDef> segments) {
  size_t total = 0;
  for (const SegmentDef& s : segments) total += detail::CodecFor(s).length;
  return total;
}

void EncodeKey(std::span<const SegmentDef> segments, const uint8_t* collation,
               std::span<const uint8_t> value, std::string* out) {
  size_t offset = 0;
  std::string field;
  for (const SegmentDef& s : segments) {
    const detail::SegmentCodec codec = detail::CodecFor(s);
    // A value shorter than its definition reads as zero bytes past its end.
    field.assign(s.length, '\0');
    if (offset < value.size()) {
      const size_t have = std::min<size_t>(s.length, value.size() - offset);
      std::memcpy(field.data(), value.data() + offset, have);
    }
    offset += s.length;
    const uint8_t* table = (s.flags & kKeyAltCollating) ? collation : nullptr;
    const size_t start = out->size();
    out->resize(start + codec.length);
    auto* dst = reinterpret_cast<uint8_t*>(out->data() + start);
    codec.encode(reinterpret_cast<const uint8_t*>(field.data()), s.length, table, dst);
    if (s.flags & kKeyDescending) {
      for (size_t i = 0; i < codec.length; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
    }
  }
}

bool ExtractKeyValue(std::span<const SegmentDef> segments, std::span<const uint8_t> record,
                     std::string* value) {
  value->clear();
  for (const SegmentDef& s : segments) {
    if (s.position < 1) return false;
    const size_t begin = static_cast<size_t>(s.position) - 1;
    if (begin > record.size() || record.size() - begin < s.length) return false;
    value->append(reinterpret_cast<const char*>(record.data() + begin), s.length);
  }
  return true;
}

bool IsNullKey(std::span<const SegmentDef> segments, std::span<const uint8_t> value) {
  bool manual = false;
  bool null_key = false;
  for (const SegmentDef& s : segments) {
    manual = manual || (s.flags & kKeyManual);
    null_key = null_key || (s.flags & kKeyNull);
  }
  if (!manual && !null_key) return false;
  size_t offset = 0;
  bool all_null = true;
  for (const SegmentDef& s : segments) {
    bool segment_null = offset + s.length <= value.size();
    for (size_t i = 0; segment_null && i < s.length; ++i) {
      segment_null = value[offset + i] == s.null_value;
    }
    offset += s.length;
    if (manual && segment_null) return true;
    all_null = all_null && segment_null;
  }
  return !manual && all_null;
}

}  // namespace moldar::engine
