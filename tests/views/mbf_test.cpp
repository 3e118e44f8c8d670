// MBF conversions checked against values built from the format's definition:
// value = (1 + mantissa / 2^bits) × 2^(exponent − 129), sign in the top bit
// of the byte below the exponent.
#include "views/mbf.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace moldar::views {
namespace {

using Single = std::array<uint8_t, 4>;
using Double = std::array<uint8_t, 8>;

// Encodes a normal float whose MBF exponent fits, by frexp: x = f × 2^e with
// f in [0.5, 1), so the MBF exponent byte is e + 128.
Single EncodeSingle(float x) {
  int e = 0;
  const double f = std::frexp(std::fabs(static_cast<double>(x)), &e);
  const auto bits = static_cast<uint32_t>(std::ldexp(f, 24)) - 0x800000u;  // drop the leading 1
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>((bits >> 16) | (x < 0 ? 0x80 : 0)), static_cast<uint8_t>(e + 128)};
}

Double EncodeDouble(double x) {
  int e = 0;
  const double f = std::frexp(std::fabs(x), &e);
  // 53 significant bits placed at the top of 56 (leading 1 included).
  const uint64_t bits = static_cast<uint64_t>(std::ldexp(f, 53)) << 3;
  Double out{};
  for (int k = 0; k < 7; ++k) out[static_cast<size_t>(k)] = static_cast<uint8_t>(bits >> (8 * k));
  out[6] = static_cast<uint8_t>((out[6] & 0x7F) | (x < 0 ? 0x80 : 0));
  out[7] = static_cast<uint8_t>(e + 128);
  return out;
}

TEST(MbfSingle, HandBuiltBytes) {
  struct Case {
    Single bytes;
    float expected;
  };
  const Case cases[] = {
      {{0x00, 0x00, 0x00, 0x81}, 1.0f},
      {{0x00, 0x00, 0x80, 0x81}, -1.0f},
      {{0x00, 0x00, 0x00, 0x82}, 2.0f},
      {{0x00, 0x00, 0x80, 0x82}, -2.0f},
      {{0x00, 0x00, 0x80, 0x80}, -0.5f},
      {{0x00, 0x00, 0x20, 0x84}, 10.0f},  // 0.101b × 2^4
      {{0x00, 0x00, 0x40, 0x81}, 1.5f},
      {{0xCD, 0xCC, 0x4C, 0x7D}, 0.1f},                               // 1.6 × 2^-4, mantissa rounded up
      {{0xFF, 0xFF, 0x7F, 0xFF}, std::ldexp(16777215.0f, 126 - 23)},  // largest: (2 − 2^-23) × 2^126
      {{0x00, 0x00, 0x00, 0x03}, std::numeric_limits<float>::min()},  // 2^-126, smallest normal
      // Exponent 0 is zero whatever the rest holds, sign included.
      {{0x12, 0x34, 0xD6, 0x00}, 0.0f},
      // Below 2^-126: the nearest subnormal.
      {{0x00, 0x00, 0x00, 0x02}, std::ldexp(1.0f, -127)},
      {{0x00, 0x00, 0x00, 0x01}, std::ldexp(1.0f, -128)},
      {{0x00, 0x00, 0xC0, 0x01}, -std::ldexp(3.0f, -129)},
      {{0x01, 0x00, 0x00, 0x02}, std::ldexp(1.0f, -127)},        // tie → even
      {{0x03, 0x00, 0x00, 0x02}, std::ldexp(4194306.0f, -149)},  // 2^22 + 1.5 → + 2
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MbfSingleToIeee(c.bytes), c.expected)
        << std::hex << int(c.bytes[0]) << ' ' << int(c.bytes[1]) << ' ' << int(c.bytes[2]) << ' ' << int(c.bytes[3]);
  }
  EXPECT_FALSE(std::signbit(MbfSingleToIeee(Single{0x12, 0x34, 0xD6, 0x00})));
}

TEST(MbfSingle, RoundTripsNormalFloats) {
  const float values[] = {1.0f,
                          -1.0f,
                          3.14159265f,
                          -2.718281828f,
                          1e-30f,
                          -1e30f,
                          65535.0f,
                          0.333333333f,
                          123456.789f,
                          std::ldexp(1.0f, -125),
                          std::ldexp(1.0f, 126)};
  for (float v : values) {
    EXPECT_EQ(MbfSingleToIeee(EncodeSingle(v)), v) << v;
  }
}

TEST(MbfDouble, HandBuiltBytes) {
  struct Case {
    Double bytes;
    double expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0},
      {{0, 0, 0, 0, 0, 0, 0x80, 0x81}, -1.0},
      {{0, 0, 0, 0, 0, 0, 0x80, 0x80}, -0.5},
      {{0, 0, 0, 0, 0, 0, 0x20, 0x84}, 10.0},
      {{0, 0, 0, 0, 0, 0, 0x00, 0x82}, 2.0},
      // 0.1 with all 55 mantissa bits: the 3 lowest are dropped, not rounded,
      // so the result lies just below the double nearest 0.1.
      {{0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}, std::nextafter(0.1, 0.0)},
      {{0x07, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0},  // below the 52 kept bits
      {{0x08, 0, 0, 0, 0, 0, 0x00, 0x81}, 1.0 + std::ldexp(1.0, -52)},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81}, -(2.0 - std::ldexp(1.0, -52))},
      {{0, 0, 0, 0, 0, 0, 0, 0x01}, std::ldexp(1.0, -128)},
      {{0, 0, 0, 0, 0, 0, 0, 0xFF}, std::ldexp(1.0, 126)},
      {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xF7, 0x00}, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MbfDoubleToIeee(c.bytes), c.expected);
  }
  EXPECT_FALSE(std::signbit(MbfDoubleToIeee(Double{0, 0, 0, 0, 0, 0, 0x80, 0x00})));
}

TEST(MbfDouble, RoundTripsDoubles) {
  const double values[] = {1.0,
                           -1.0,
                           0.1,
                           -0.3,
                           3.141592653589793,
                           1e-38,
                           -1e38,
                           4294967296.5,
                           std::ldexp(1.0, -128),
                           std::ldexp(1.9999999999, 126)};
  for (double v : values) {
    EXPECT_EQ(MbfDoubleToIeee(EncodeDouble(v)), v) << v;
  }
}

}  // namespace
}  // namespace moldar::views
