// Segment dispatch, validity, key extraction and null detection. The
// per-type encoders live in key_codec_strings.cpp and key_codec_numbers.cpp.
#include "engine/key_codec.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/key_codec_segment.h"

namespace moldar::engine {

// Turns key values into byte strings that compare in key order under memcmp, and decides which
// values count as null. CodecFor picks an encoder and an output width for each segment;
// EncodedLength sums those widths and EncodeKey writes by the same choice, so the space reserved
// matches the bytes produced. ExtractKeyValue is the step that uses record positions; afterwards
// EncodeKey and IsNullKey walk the gathered value by segment lengths alone, so the segments must
// be passed in the same order each time.
uint8_t EffectiveType(const SegmentDef& segment) {
  if (segment.flags & RM_KEY_EXTENDED_TYPE) return segment.type;
  return (segment.flags & RM_KEY_BINARY) ? RM_TYPE_UNSIGNED_BINARY : RM_TYPE_STRING;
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
  if (!(segment.flags & RM_KEY_EXTENDED_TYPE)) return true;  // String or old binary: any length
  switch (segment.type) {
    case RM_TYPE_STRING:
    case RM_TYPE_LSTRING:
    case RM_TYPE_ZSTRING:
    case RM_TYPE_DECIMAL:
    case RM_TYPE_MONEY:
    case RM_TYPE_NUMERIC:
      return true;
    case RM_TYPE_INTEGER:
    case RM_TYPE_UNSIGNED_BINARY:
      return OneOf(n, {1, 2, 4, 8});
    case RM_TYPE_AUTO_INCREMENT:
      return OneOf(n, {2, 4, 8});
    case RM_TYPE_FLOAT:
    case RM_TYPE_BFLOAT:
      return OneOf(n, {4, 8});
    case RM_TYPE_DATE:
    case RM_TYPE_TIME:
      return n == 4;
    case RM_TYPE_LOGICAL:
      return OneOf(n, {1, 2});
    default:
      return false;
  }
}

namespace detail {

// The width depends on the definition alone, never on the data, so keys of one definition stay
// aligned for memcmp. It is n except for collated ZString and Numeric, which need one byte more: a
// Numeric of 5 digits takes 6, the sign byte in front.
SegmentCodec CodecFor(const SegmentDef& segment) {
  const uint16_t n = segment.length;
  const bool alt = (segment.flags & RM_KEY_ALT_COLLATING) != 0;
  // Checked before the flags so that an overlong segment can only reach EncodeBytes; EncodeKey's
  // fixed padding buffer relies on this.
  if (n < 1 || n > kMaxSegmentLength) return {EncodeBytes, n};
  if (!(segment.flags & RM_KEY_EXTENDED_TYPE)) {
    // Old-style keys: text, or an unsigned little-endian number of any length.
    if (segment.flags & RM_KEY_BINARY) return {EncodeUnsignedInteger, n};
    return {alt ? EncodeCollatedString : EncodeBytes, n};
  }
  // A definition the type refuses is still encoded, bytewise, so that the
  // codec stays total; the engine refuses such definitions at create time.
  if (!SegmentTypeValid(segment)) return {EncodeBytes, n};
  switch (segment.type) {
    case RM_TYPE_STRING:
      return {alt ? EncodeCollatedString : EncodeBytes, n};
    case RM_TYPE_LSTRING:
      return {EncodeLString, n};
    case RM_TYPE_ZSTRING:
      // The flag alone selects the wider form, even when the caller passes no collation table.
      if (alt) return {EncodeCollatedZString, static_cast<size_t>(n) + 1};
      return {EncodeZString, n};
    case RM_TYPE_INTEGER:
    case RM_TYPE_AUTO_INCREMENT:
      return {EncodeSignedInteger, n};
    case RM_TYPE_UNSIGNED_BINARY:
    case RM_TYPE_LOGICAL:
      return {EncodeUnsignedInteger, n};
    case RM_TYPE_FLOAT:
      return {EncodeIeeeFloat, n};
    case RM_TYPE_BFLOAT:
      return {EncodeMbfFloat, n};
    case RM_TYPE_DATE:
      return {EncodeDate, n};
    case RM_TYPE_TIME:
      return {EncodeTime, n};
    case RM_TYPE_DECIMAL:
    case RM_TYPE_MONEY:
      return {EncodePackedDecimal, n};
    case RM_TYPE_NUMERIC:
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

void EncodeKey(std::span<const SegmentDef> segments, const uint8_t* collation, std::span<const uint8_t> value,
               std::string* out) {
  const size_t start = out->size();
  // Grown once, before dst is taken, because a later resize could move the buffer. For the same
  // reason value must not point into *out.
  out->resize(start + EncodedLength(segments));
  auto* dst = reinterpret_cast<uint8_t*>(out->data() + start);
  size_t offset = 0;
  for (const SegmentDef& s : segments) {
    const detail::SegmentCodec codec = detail::CodecFor(s);
    const size_t available = offset < value.size() ? value.size() - offset : 0;
    // Clamped so that the pointer stops at the end of a short value instead of passing it.
    const uint8_t* src = value.data() + std::min(offset, value.size());
    // Advances by the input length, while dst advances by the codec's. With two 4-byte segments
    // and a 6-byte value, the second starts at 4 and has 2 bytes available.
    offset += s.length;
    // A value shorter than its definition reads as zero bytes past its end.
    uint8_t padded[kMaxSegmentLength];
    if (available < s.length) {
      if (codec.encode == detail::EncodeBytes) {  // also every refused definition
        std::memset(dst, 0, codec.length);
        if (available) std::memcpy(dst, src, available);
        // Null marks dst as already complete. Writing there directly avoids padded, which a
        // refused overlong segment would overrun.
        src = nullptr;
      } else {  // the other codecs only take lengths up to kMaxSegmentLength
        std::memset(padded, 0, s.length);
        if (available) std::memcpy(padded, src, available);
        src = padded;
      }
    }
    if (src != nullptr) {
      codec.encode(src, s.length, (s.flags & RM_KEY_ALT_COLLATING) ? collation : nullptr, dst);
    }
    // Inverting every output byte, including an added length or sign byte, reverses the order: 01
    // 02 becomes FE FD and 01 03 becomes FE FC, which now sorts first.
    if (s.flags & RM_KEY_DESCENDING) {
      for (size_t i = 0; i < codec.length; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
    }
    dst += codec.length;
  }
}

bool ExtractKeyValue(std::span<const SegmentDef> segments, std::span<const uint8_t> record, std::string* value) {
  value->clear();
  for (const SegmentDef& s : segments) {
    if (s.position < 1) return false;
    const size_t begin = static_cast<size_t>(s.position) - 1;
    // Comparing against the remaining bytes keeps the subtraction from wrapping. In a 10-byte
    // record, position 8 leaves 3 bytes, so length 4 fails; *value then still holds the segments
    // gathered before it.
    if (begin > record.size() || record.size() - begin < s.length) return false;
    value->append(reinterpret_cast<const char*>(record.data() + begin), s.length);
  }
  return true;
}

// A flag on one segment governs the whole key, and RM_KEY_MANUAL wins when both flags occur.
bool IsNullKey(std::span<const SegmentDef> segments, std::span<const uint8_t> value) {
  bool manual = false;
  bool null_key = false;
  for (const SegmentDef& s : segments) {
    manual = manual || (s.flags & RM_KEY_MANUAL);
    null_key = null_key || (s.flags & RM_KEY_NULL);
  }
  if (!manual && !null_key) return false;
  size_t offset = 0;
  bool all_null = true;
  for (const SegmentDef& s : segments) {
    // A segment that the value does not fully cover never counts as null.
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
