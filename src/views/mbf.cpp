#include "views/mbf.h"

#include <bit>
#include <cmath>

namespace moldar::views {

float MbfSingleToIeee(std::span<const uint8_t, 4> b) {
  const unsigned exponent = b[3];
  if (exponent == 0) return 0.0f;
  const bool negative = (b[2] & 0x80) != 0;
  const uint32_t mantissa = (uint32_t{b[2] & 0x7Fu} << 16) | (uint32_t{b[1]} << 8) | b[0];
  if (exponent <= 2) {
    // No IEEE single exponent below 1: compute 1.m × 2^(e − 129) and let the
    // conversion round it to the nearest subnormal.
    const double value = std::ldexp(static_cast<double>(mantissa | 0x800000u), static_cast<int>(exponent) - 129 - 23);
    return static_cast<float>(negative ? -value : value);
  }
  const uint32_t ieee_exponent = exponent - 2;  // bias 128 with 0.1m → bias 127 with 1.m
  const uint32_t bits = (negative ? 0x80000000u : 0u) | (ieee_exponent << 23) | mantissa;
  return std::bit_cast<float>(bits);
}

double MbfDoubleToIeee(std::span<const uint8_t, 8> b) {
  const unsigned exponent = b[7];
  if (exponent == 0) return 0.0;
  const bool negative = (b[6] & 0x80) != 0;
  uint64_t mantissa = b[6] & 0x7Fu;  // 55 bits, b6's low 7 on top
  for (int k = 5; k >= 0; --k) mantissa = (mantissa << 8) | b[static_cast<size_t>(k)];
  const uint64_t ieee_exponent = uint64_t{exponent} + 894;  // e − 129 + 1023
  const uint64_t bits = (negative ? 0x8000000000000000ull : 0ull) | (ieee_exponent << 52) | (mantissa >> 3);
  return std::bit_cast<double>(bits);
}

}  // namespace moldar::views
