// Random values of every numeric type: the memcmp order of their encodings
// must agree with the order of the values they stand for, decoded here
// independently of the codec.
#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <functional>
#include <random>

#include "key_test_support.h"

namespace moldar::engine::testing {
namespace {

// A decoded value: NaN is represented by `nan` (greater than any number,
// equal to every other NaN); numbers by `number` (sign included).
struct Decoded {
  bool nan = false;
  // Eight-byte integers are converted to this type, so it needs at least 64 mantissa bits for
  // neighbouring large values to remain distinct.
  long double number = 0;
};

// Returns -1, 0 or 1 so that the result can be compared directly with Compare. NaN is settled
// first because its number field is 0 and would otherwise tie with zero. Negative and positive
// zero tie through the ordinary number comparison.
int CompareDecoded(const Decoded& a, const Decoded& b) {
  if (a.nan || b.nan) return a.nan == b.nan ? 0 : (a.nan ? 1 : -1);
  return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
}

uint64_t ReadLE(const Bytes& v, size_t from, size_t n) {
  uint64_t x = 0;
  // Starts at the highest byte and shifts downward, so the bytes 34 12 give 0x1234. The decrement
  // inside the condition lets the unsigned index reach 0 and stop.
  for (size_t i = n; i-- > 0;) x = (x << 8) | v[from + i];
  return x;
}

// The two functions belong together: decode has to understand every byte string that generate can
// produce, and its result is the expected order.
struct PropertyCase {
  const char* name;
  SegmentDef segment;
  std::function<Bytes(std::mt19937_64&)> generate;
  std::function<Decoded(const Bytes&)> decode;
};

// Small-range values make ties frequent, so equality is exercised too.
Bytes RandomBytesOfFewValues(std::mt19937_64& rng, size_t n) {
  Bytes b(n);
  // About two bytes in three come from 0, 1 and 2, and the rest cover the full range, so high bits
  // and sign bits turn up as well.
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : rng() % 3);
  return b;
}

std::vector<PropertyCase> Cases() {
  std::vector<PropertyCase> cases;
  for (size_t n : {1, 2, 4, 8}) {
    cases.push_back({"Integer", Seg(RM_TYPE_INTEGER, static_cast<uint16_t>(n)),
                     [n](std::mt19937_64& r) { return RandomBytesOfFewValues(r, n); },
                     [n](const Bytes& v) {
                       uint64_t x = ReadLE(v, 0, n);
                       // Moves the value's sign bit to bit 63 and shifts it back arithmetically.
                       // With n = 2, FE FF reads as 0xFFFE, the shift is 48 and the result is -2.
                       // With n = 8 the shift is 0.
                       const unsigned shift = static_cast<unsigned>(64 - 8 * n);
                       const int64_t s = static_cast<int64_t>(x << shift) >> shift;
                       return Decoded{false, static_cast<long double>(s)};
                     }});
    cases.push_back({"UnsignedBinary", Seg(RM_TYPE_UNSIGNED_BINARY, static_cast<uint16_t>(n)),
                     [n](std::mt19937_64& r) { return RandomBytesOfFewValues(r, n); },
                     [n](const Bytes& v) {
                       return Decoded{false, static_cast<long double>(ReadLE(v, 0, n))};
                     }});
  }
  cases.push_back({"Float4", Seg(RM_TYPE_FLOAT, 4), [](std::mt19937_64& r) { return RandomBytesOfFewValues(r, 4); },
                   [](const Bytes& v) {
                     float f;
                     // Copying the bytes keeps the exact bit pattern, NaN payloads included. It
                     // also assumes that the host stores floats in little-endian order, as the key
                     // does.
                     std::memcpy(&f, v.data(), 4);
                     return Decoded{std::isnan(f), std::isnan(f) ? 0 : static_cast<long double>(f)};
                   }});
  cases.push_back({"Float8", Seg(RM_TYPE_FLOAT, 8), [](std::mt19937_64& r) { return RandomBytesOfFewValues(r, 8); },
                   [](const Bytes& v) {
                     double f;
                     std::memcpy(&f, v.data(), 8);
                     return Decoded{std::isnan(f), std::isnan(f) ? 0 : static_cast<long double>(f)};
                   }});
  for (size_t n : {4, 8}) {
    cases.push_back({"BFloat", Seg(RM_TYPE_BFLOAT, static_cast<uint16_t>(n)),
                     [n](std::mt19937_64& r) { return RandomBytesOfFewValues(r, n); },
                     [n](const Bytes& v) {
                       const int exponent = v[n - 1];
                       if (exponent == 0) return Decoded{};
                       // All bits except the 8 of the exponent and the sign: 23 for four bytes and
                       // 55 for eight. The mask on the next line uses this to strip the sign from
                       // the mantissa.
                       const int bits = static_cast<int>(n * 8 - 9);
                       const uint64_t mantissa = ReadLE(v, 0, n - 1) & ((uint64_t{1} << bits) - 1);
                       long double m = 1.0L + std::ldexp(static_cast<long double>(mantissa), -bits);
                       // The stored mantissa lacks its leading 1, and exponent 129 (0x81) stands
                       // for 2^0. For 00 00 C0 81 the mantissa is 0x400000, m is 1.5, the scale is
                       // 1 and the sign bit makes it -1.5.
                       long double value = std::ldexp(m, exponent - 129);
                       return Decoded{false, (v[n - 2] & 0x80) ? -value : value};
                     }});
  }
  for (size_t n : {1, 3, 9}) {
    cases.push_back({"Decimal", Seg(RM_TYPE_DECIMAL, static_cast<uint16_t>(n)),
                     [n](std::mt19937_64& r) {
                       Bytes b(n);
                       // Both nibbles are kept to 0 through 9, since the decoder below gives
                       // meaning to digits only.
                       for (uint8_t& x : b) x = static_cast<uint8_t>((r() % 10) << 4 | r() % 10);
                       for (uint8_t& x : b) {
                         if (r() % 2) x &= 0x0F;  // more zeros, more ties
                       }
                       static const uint8_t signs[] = {0xC, 0xD, 0xF, 0xA};
                       // Overwrites only the low nibble, so the last digit survives. Of the four
                       // signs just D is negative.
                       b[n - 1] = static_cast<uint8_t>((b[n - 1] & 0xF0) | signs[r() % 4]);
                       return b;
                     },
                     [n](const Bytes& v) {
                       long double m = 0;
                       // Each full byte adds two digits and the last byte one. 12 34 5D goes
                       // through 12 and 1234 to 12345, then turns negative. For n = 1 the loop
                       // doesn't run.
                       for (size_t i = 0; i + 1 < n; ++i) m = m * 100 + (v[i] >> 4) * 10 + (v[i] & 15);
                       m = m * 10 + (v[n - 1] >> 4);
                       return Decoded{false, (v[n - 1] & 15) == 0xD ? -m : m};
                     }});
  }
  for (size_t n : {1, 4, 15}) {
    cases.push_back({"Numeric", Seg(RM_TYPE_NUMERIC, static_cast<uint16_t>(n)),
                     [n](std::mt19937_64& r) {
                       Bytes b(n);
                       for (uint8_t& x : b) x = static_cast<uint8_t>(r() % 4 == 0 ? ' ' : '0' + r() % 10);
                       // Draws again before every step, so a run of leading blanks gets rarer as
                       // it gets longer. It may reach the last byte, but the switch below always
                       // rewrites that one.
                       for (size_t i = 0; i < n && r() % 2; ++i) b[i] = ' ';
                       const int d = static_cast<int>(r() % 10);
                       switch (r() % 3) {
                         case 0:
                           b[n - 1] = static_cast<uint8_t>('0' + d);
                           break;
                         case 1:
                           // A positive 3 becomes 'C', and in the default branch a negative 3
                           // becomes 'L'. Zero needs its own character because the letters start
                           // at 1.
                           b[n - 1] = static_cast<uint8_t>(d == 0 ? '{' : 'A' + d - 1);
                           break;
                         default:
                           b[n - 1] = static_cast<uint8_t>(d == 0 ? '}' : 'J' + d - 1);
                           break;
                       }
                       return b;
                     },
                     [n](const Bytes& v) {
                       long double m = 0;
                       // A blank counts as digit 0 wherever it stands, so blanks and zeros in the
                       // same place produce ties.
                       for (size_t i = 0; i + 1 < n; ++i) m = m * 10 + (v[i] == ' ' ? 0 : v[i] - '0');
                       const uint8_t last = v[n - 1];
                       bool negative = false;
                       int d;
                       // The order of these tests matters: both braces have codes above 'I', so
                       // they must be recognised before the letter ranges, and digits must be
                       // taken before the test against 'I'.
                       if (last >= '0' && last <= '9')
                         d = last - '0';
                       else if (last == '{')
                         d = 0;
                       else if (last == '}')
                         d = 0, negative = true;
                       else if (last <= 'I')
                         d = last - 'A' + 1;
                       else
                         d = last - 'J' + 1, negative = true;
                       m = m * 10 + d;
                       return Decoded{false, negative ? -m : m};
                     }});
  }
  cases.push_back({"Date", Seg(RM_TYPE_DATE, 4), [](std::mt19937_64& r) { return RandomBytesOfFewValues(r, 4); },
                   [](const Bytes& v) {
                     // The bytes are random and need not form a real date. Weights of 65536 and
                     // 256 keep year, month and day from overlapping, even for a month or day of
                     // 255.
                     return Decoded{false, static_cast<long double>(ReadLE(v, 2, 2) * 65536 + v[1] * 256 + v[0])};
                   }});
  cases.push_back(
      {"Time", Seg(RM_TYPE_TIME, 4), [](std::mt19937_64& r) { return RandomBytesOfFewValues(r, 4); },
       [](const Bytes& v) {
         // Hours weigh most and hundredths least. Base 256 rather than 60 or 100 keeps the order
         // right for field values outside the clock's range.
         return Decoded{false, static_cast<long double>(((v[3] * 256.0L + v[2]) * 256 + v[1]) * 256 + v[0])};
       }});
  return cases;
}

class KeyOrderProperty : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(KeyOrderProperty, MemcmpOfEncodingsAgreesWithValueOrder) {
  const PropertyCase& c = GetParam();
  SegmentDef descending = c.segment;
  descending.flags |= RM_KEY_DESCENDING;
  // The fixed seed makes a failure repeatable, and mixing in type and length varies the sequence
  // between rows.
  std::mt19937_64 rng(0x5EED + c.segment.type * 31 + c.segment.length);
  int failures = 0;
  // Stops after five failures so that a broken type doesn't flood the log with thousands of pairs.
  for (int i = 0; i < 4000 && failures < 5; ++i) {
    const Bytes a = c.generate(rng);
    const Bytes b = c.generate(rng);
    const int expected = CompareDecoded(c.decode(a), c.decode(b));
    const int got = Compare(Encode(c.segment, a), Encode(c.segment, b));
    const int got_descending = Compare(Encode(descending, a), Encode(descending, b));
    // Negating leaves 0 as it is, so a tie must hold in both directions.
    if (got != expected || got_descending != -expected) {
      ++failures;
      ADD_FAILURE() << c.name << " " << Hex({a.begin(), a.end()}) << "vs " << Hex({b.begin(), b.end()}) << ": expected "
                    << expected << ", ascending " << got << ", descending " << got_descending;
    }
  }
}

// The length is appended because rows such as Integer share one name across several widths, and
// test names must be unique.
INSTANTIATE_TEST_SUITE_P(NumericTypes, KeyOrderProperty, ::testing::ValuesIn(Cases()), [](const auto& row) {
  return std::string(row.param.name) + std::to_string(row.param.segment.length);
});

}  // namespace
}  // namespace moldar::engine::testing
