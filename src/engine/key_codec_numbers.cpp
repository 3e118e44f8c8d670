// Numeric, date and time segments: each becomes a fixed-width big-endian
// form whose unsigned byte order is the order of the values.
#include <array>
#include <cstring>

#include "engine/key_codec_segment.h"

namespace moldar::engine::detail {

namespace {

uint64_t ReadLittleEndian(const uint8_t* src, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | src[i];
  return v;
}

void WriteBigEndian(uint64_t v, size_t n, uint8_t* dst) {
  for (size_t i = n; i-- > 0;) {
    dst[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

// Signed magnitude (as MBF holds it) to an unsigned order: negatives below
// zero, larger magnitudes further out. `top` is the sign position.
uint64_t SignMagnitudeOrder(bool negative, uint64_t magnitude, uint64_t top) {
  if (magnitude == 0) return top;
  return negative ? (top - 1) - magnitude : top + magnitude;
}

}  // namespace

void EncodeSignedInteger(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  for (size_t i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
  dst[0] ^= 0x80;
}

void EncodeUnsignedInteger(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  for (size_t i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
}

// IEEE single or double. -0 equals +0; every NaN equals every other NaN and
// sorts above +infinity.
void EncodeIeeeFloat(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  const unsigned bits = static_cast<unsigned>(n * 8);
  const uint64_t sign = uint64_t{1} << (bits - 1);
  const uint64_t all = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  const unsigned mantissa_bits = n == 4 ? 23 : 52;
  const uint64_t exponent_mask = (sign - 1) & ~((uint64_t{1} << mantissa_bits) - 1);
  const uint64_t mantissa_mask = (uint64_t{1} << mantissa_bits) - 1;
  uint64_t v = ReadLittleEndian(src, n);
  uint64_t key;
  if ((v & exponent_mask) == exponent_mask && (v & mantissa_mask) != 0) {
    key = all;  // NaN
  } else if ((v & ~sign) == 0) {
    key = sign;  // either zero
  } else if (v & sign) {
    key = ~v & all;
  } else {
    key = v | sign;
  }
  WriteBigEndian(key, n, dst);
}

// Microsoft binary format: the last byte is the exponent (0 means zero,
// whatever the other bytes hold), bit 7 of the byte before it the sign, the
// remaining bits the mantissa below an implied leading 1. Exponent and
// mantissa together rise with the magnitude; every mantissa bit counts.
void EncodeMbfFloat(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  const uint8_t exponent = src[n - 1];
  const bool negative = (src[n - 2] & 0x80) != 0;
  const size_t mantissa_bits = n * 8 - 9;
  uint64_t magnitude = 0;
  if (exponent != 0) {
    const uint64_t mantissa = ReadLittleEndian(src, n - 1) & ((uint64_t{1} << mantissa_bits) - 1);
    magnitude = (uint64_t{exponent} << mantissa_bits) | mantissa;
  }
  const uint64_t top = uint64_t{1} << (n * 8 - 1);
  WriteBigEndian(SignMagnitudeOrder(negative, magnitude, top), n, dst);
}

// Day, month, 16-bit year in; year, month, day out.
void EncodeDate(const uint8_t* src, size_t, const uint8_t*, uint8_t* dst) {
  dst[0] = src[3];
  dst[1] = src[2];
  dst[2] = src[1];
  dst[3] = src[0];
}

// Hundredths, seconds, minutes, hours in; the reverse out.
void EncodeTime(const uint8_t* src, size_t, const uint8_t*, uint8_t* dst) {
  for (size_t i = 0; i < 4; ++i) dst[i] = src[3 - i];
}

// Packed decimal, 2n - 1 digit nibbles and a sign nibble (0xD negative,
// anything else positive). Out: one nibble for the sign class, then the
// digits, complemented for negative values. Nibbles above 9 take their
// place above 9. Zero is positive whatever its sign nibble.
void EncodePackedDecimal(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  const bool zero = [&] {
    for (size_t i = 0; i + 1 < n; ++i) {
      if (src[i] != 0) return false;
    }
    return (src[n - 1] & 0xF0) == 0;
  }();
  const bool negative = !zero && (src[n - 1] & 0x0F) == 0x0D;
  // The digits shifted right by one nibble, the sign class in front.
  uint8_t carry = negative ? 0x0 : 0x1;
  for (size_t i = 0; i < n; ++i) {
    uint8_t byte = src[i];
    if (i + 1 == n) byte &= 0xF0;
    if (negative) byte = static_cast<uint8_t>(~byte & (i + 1 == n ? 0xF0 : 0xFF));
    dst[i] = static_cast<uint8_t>((carry << 4) | (byte >> 4));
    carry = byte & 0x0F;
  }
}

namespace {

// Zoned digits: '0'..'9' are 0..9 and a space counts as 0; every other byte
// takes a place of its own above 9, in byte order.
constexpr std::array<uint8_t, 256> kZonedCodes = [] {
  std::array<uint8_t, 256> codes{};
  uint8_t next = 10;
  for (int b = 0; b < 256; ++b) {
    if (b >= '0' && b <= '9') {
      codes[b] = static_cast<uint8_t>(b - '0');
    } else if (b == ' ') {
      codes[b] = 0;
    } else {
      codes[b] = next++;
    }
  }
  return codes;
}();

}  // namespace

// Zoned decimal, one character per digit; the last character carries the
// sign: 'A'..'I' and '{' positive 1..9 and 0, 'J'..'R' and '}' negative 1..9
// and 0, anything else positive. Out: a sign byte, then one code per digit,
// complemented for negative values. Zero is positive whatever its sign.
void EncodeZonedNumeric(const uint8_t* src, size_t n, const uint8_t*, uint8_t* dst) {
  uint8_t* codes = dst + 1;
  for (size_t i = 0; i + 1 < n; ++i) codes[i] = kZonedCodes[src[i]];
  const uint8_t last = src[n - 1];
  bool negative = false;
  uint8_t last_code;
  if (last >= 'A' && last <= 'I') {
    last_code = static_cast<uint8_t>(last - 'A' + 1);
  } else if (last >= 'J' && last <= 'R') {
    last_code = static_cast<uint8_t>(last - 'J' + 1);
    negative = true;
  } else if (last == '{') {
    last_code = 0;
  } else if (last == '}') {
    last_code = 0;
    negative = true;
  } else {
    last_code = kZonedCodes[last];
  }
  codes[n - 1] = last_code;
  bool zero = true;
  for (size_t i = 0; i < n && zero; ++i) zero = codes[i] == 0;
  negative = negative && !zero;
  dst[0] = negative ? 0x00 : 0x01;
  if (negative) {
    for (size_t i = 0; i < n; ++i) codes[i] = static_cast<uint8_t>(~codes[i]);
  }
}

}  // namespace moldar::engine::detail
