// The old Microsoft binary floating-point format (MBF) as IEEE 754 numbers.
//
// An MBF number keeps its exponent in the last byte (bias 128, 0 meaning the
// value zero), its sign in bit 7 of the byte before it, and the mantissa
// below an implied leading 1 in the remaining bits: value = 1.m × 2^(e − 129).
// Bytes are in memory order (little-endian), as they lie in a record.
#pragma once

#include <cstdint>
#include <span>

namespace moldar::views {

// 4 bytes of MBF single precision (23 mantissa bits) to an IEEE single.
// Exponent byte 0 gives 0.0 whatever the other bytes hold. Exponent bytes 1
// and 2 (magnitudes below 2^-126) give the nearest IEEE subnormal.
float MbfSingleToIeee(std::span<const uint8_t, 4> bytes);

// 8 bytes of MBF double precision (55 mantissa bits) to an IEEE double. The
// lowest 3 mantissa bits are dropped without rounding. Exponent byte 0 gives
// 0.0.
double MbfDoubleToIeee(std::span<const uint8_t, 8> bytes);

}  // namespace moldar::views
