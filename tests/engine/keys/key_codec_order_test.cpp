// Each key type, given a list of values in ascending order, must encode to
// byte strings in the same memcmp order, ties encoding identically; a
// descending segment reverses the order.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "key_test_support.h"

namespace moldar::engine::testing {
namespace {

// Values of one group are equal keys; groups are listed in ascending order.
using Group = std::vector<Bytes>;

// One row of the table. The segment is stored as an ascending definition, and the descending test
// derives its own copy from it, so a row is written once and checked in both directions.
struct OrderCase {
  const char* name;
  SegmentDef segment;
  // The position in this list is the expected rank. A new value therefore has to go into the group
  // it ties with, or into a group of its own at the right place between its neighbours.
  std::vector<Group> ascending;
  // Passed to Encode as it stands, null included. A row whose segment carries RM_KEY_ALT_COLLATING
  // sets it, and the pointed-to table must live as long as the tests run.
  const uint8_t* collation = nullptr;
};

// Builds a single group, so the values listed must be equal keys even when their bytes differ.
// Despite the name it serves floats too: {0.0f, -0.0f} gives two byte strings, 00 00 00 00 and 00
// 00 00 80, that have to encode the same.
template <typename T>
Group Ints(std::initializer_list<T> values, size_t n = sizeof(T)) {
  Group g;
  for (T v : values) g.push_back(LittleEndian(v, n));
  return g;
}

// One group per value.
template <typename T>
std::vector<Group> Each(std::initializer_list<T> values, size_t n = sizeof(T)) {
  // The values must be strictly ascending: a repeated value would land in two groups, and
  // ExpectOrder would then demand that two identical keys compare as different.
  std::vector<Group> out;
  for (T v : values) out.push_back({LittleEndian(v, n)});
  return out;
}

// The year is stored low byte first after day and month. For example, 31 December 1999 (0x07CF)
// becomes 1F 0C CF 07, so the most significant field comes last and the raw bytes don't sort by
// date.
Bytes Date(int day, int month, int year) { return Raw({day, month, year & 0xFF, year >> 8}); }

// The arguments run from the largest unit to the smallest but the bytes run the other way:
// 13:05:09.07 is stored as 07 09 05 0D, with the hours last.
Bytes Time(int hours, int minutes, int seconds, int hundredths) { return Raw({hundredths, seconds, minutes, hours}); }

Bytes Str(const char* s, size_t n) { return Text(s, n, 0); }

// A table that folds lower case onto upper case.
const uint8_t* UpperCaseCollation() {
  // Static, because the rows keep only a pointer to the table. Each call fills it again with the
  // same values, so rows that share it are unaffected.
  static uint8_t table[256];
  for (int i = 0; i < 256; ++i) {
    // 'a' (97) maps to 'A' (65) and 'z' (122) to 'Z' (90). Every other byte maps to itself,
    // including '[' (91), which therefore sorts directly after both cases of the letter z.
    table[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
  return table;
}

// Builds the rows for both tests. Each value is given in its stored form, and the rows concentrate
// on places where a plain comparison of stored bytes would go wrong: sign changes, byte carries,
// duplicate representations of zero and bytes that don't count.
std::vector<OrderCase> Cases() {
  const float fnan = std::numeric_limits<float>::quiet_NaN();
  const double dnan = std::numeric_limits<double>::quiet_NaN();
  const float finf = std::numeric_limits<float>::infinity();
  const double dinf = std::numeric_limits<double>::infinity();
  std::vector<OrderCase> cases;

  // Stored as plain bytes, -1 is FF and 1 is 01, so an unsigned comparison would put -1 last. The
  // sign has to be taken into account for -128 (80) to come first.
  cases.push_back({"Integer1", Seg(RM_TYPE_INTEGER, 1), Each<int8_t>({-128, -127, -1, 0, 1, 127})});
  // The pairs around 255 and 256 cross a byte boundary. In storage 255 is FF 00 and 256 is 00 01,
  // so comparing from the first stored byte would reverse them; -256 (00 FF) and -255 (01 FF)
  // check the same on the negative side.
  cases.push_back(
      {"Integer2", Seg(RM_TYPE_INTEGER, 2), Each<int16_t>({-32768, -256, -255, -1, 0, 1, 255, 256, 32767})});
  cases.push_back(
      {"Integer4", Seg(RM_TYPE_INTEGER, 4), Each<int32_t>({INT32_MIN, -65536, -1, 0, 1, 65535, 16777216, INT32_MAX})});
  cases.push_back({"Integer8", Seg(RM_TYPE_INTEGER, 8),
                   Each<int64_t>({INT64_MIN, -(int64_t{1} << 40), -1, 0, 1, int64_t{1} << 32, INT64_MAX})});
  cases.push_back(
      {"AutoIncrement4", Seg(RM_TYPE_AUTO_INCREMENT, 4), Each<int32_t>({INT32_MIN, -2, 0, 1, 2, 1000, INT32_MAX})});
  // The step from 127 to 128 is where a signed reading would break the order, since 128 is 80 in
  // hex and would count as -128. The wider unsigned rows repeat this at their own top bit.
  cases.push_back({"UnsignedBinary1", Seg(RM_TYPE_UNSIGNED_BINARY, 1), Each<uint8_t>({0, 1, 127, 128, 255})});
  cases.push_back(
      {"UnsignedBinary2", Seg(RM_TYPE_UNSIGNED_BINARY, 2), Each<uint16_t>({0, 1, 255, 256, 0x7FFF, 0x8000, 0xFFFF})});
  cases.push_back({"UnsignedBinary4", Seg(RM_TYPE_UNSIGNED_BINARY, 4),
                   Each<uint32_t>({0, 1, 0xFF00, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu})});
  cases.push_back(
      {"UnsignedBinary8", Seg(RM_TYPE_UNSIGNED_BINARY, 8), Each<uint64_t>({0, 1, uint64_t{1} << 63, ~uint64_t{0}})});
  {
    SegmentDef old_binary = Seg(0, 3);
    old_binary.flags = RM_KEY_BINARY;  // no extended type: unsigned, little-endian
    // Read as little-endian numbers, the values are 0, 255, 256, 65535, 65536 and 16777215, so
    // each carry into the next byte is covered for a width that no native integer type has.
    cases.push_back({"OldBinary3",
                     old_binary,
                     {{Raw({0, 0, 0})},
                      {Raw({0xFF, 0, 0})},
                      {Raw({0, 1, 0})},
                      {Raw({0xFF, 0xFF, 0})},
                      {Raw({0, 0, 1})},
                      {Raw({0xFF, 0xFF, 0xFF})}}});
  }
  // Values other than 0 and 1 stay distinct keys: 2 and 255 are not merged with 1. In the two-byte
  // row 255 comes before 256, so the bytes count as an unsigned little-endian number there as
  // well.
  cases.push_back({"Logical1", Seg(RM_TYPE_LOGICAL, 1), Each<uint8_t>({0, 1, 2, 255})});
  cases.push_back({"Logical2", Seg(RM_TYPE_LOGICAL, 2), Each<uint16_t>({0, 1, 255, 256, 0xFFFF})});

  // Negative numbers must reverse their magnitude order, so -1.5 comes before -1.0, and the two
  // zeros tie. The last group places NaN above infinity whatever its sign or payload: the raw
  // values are 0x7F800001, with only the lowest mantissa bit set, and 0xFFFFFFFF, with every bit
  // set.
  cases.push_back(
      {"Float4",
       Seg(RM_TYPE_FLOAT, 4),
       {Ints<float>({-finf}),
        Ints<float>({-FLT_MAX}),
        Ints<float>({-1.5f}),
        Ints<float>({-1.0f}),
        Ints<float>({-FLT_MIN}),
        Ints<float>({-std::numeric_limits<float>::denorm_min()}),
        Ints<float>({0.0f, -0.0f}),
        Ints<float>({std::numeric_limits<float>::denorm_min()}),
        Ints<float>({2 * std::numeric_limits<float>::denorm_min()}),
        Ints<float>({FLT_MIN}),
        Ints<float>({1.0f}),
        Ints<float>({std::nextafter(1.0f, 2.0f)}),
        Ints<float>({1e30f}),
        Ints<float>({FLT_MAX}),
        Ints<float>({finf}),
        {LittleEndian(fnan), LittleEndian(-fnan), Raw({1, 0, 0x80, 0x7F}), Raw({0xFF, 0xFF, 0xFF, 0xFF})}}});
  // 1.0 and its nextafter neighbour differ only in the lowest mantissa bit, so a conversion that
  // lost precision would make them tie. The smallest denormals on either side of zero must
  // likewise stay apart from zero.
  cases.push_back({"Float8",
                   Seg(RM_TYPE_FLOAT, 8),
                   {Ints<double>({-dinf}),
                    Ints<double>({-DBL_MAX}),
                    Ints<double>({-1e-300}),
                    Ints<double>({-std::numeric_limits<double>::denorm_min()}),
                    Ints<double>({0.0, -0.0}),
                    Ints<double>({std::numeric_limits<double>::denorm_min()}),
                    Ints<double>({DBL_MIN}),
                    Ints<double>({0.1}),
                    Ints<double>({1.0}),
                    Ints<double>({std::nextafter(1.0, 2.0)}),
                    Ints<double>({DBL_MAX}),
                    Ints<double>({dinf}),
                    {LittleEndian(dnan), LittleEndian(-dnan)}}});

  // Microsoft binary format: exponent in the last byte (0x81 for 1.0), the
  // sign in bit 7 of the byte before it.
  cases.push_back({"BFloat4",
                   Seg(RM_TYPE_BFLOAT, 4),
                   {{Raw({0xFF, 0xFF, 0xFF, 0xFF})},  // most negative
                    {Raw({0, 0, 0x80, 0x82})},        // -2
                    {Raw({0, 0, 0xC0, 0x81})},        // -1.5
                    {Raw({0, 0, 0x80, 0x81})},        // -1
                    {Raw({0, 0, 0x80, 0x80})},        // -0.5
                    {Raw({0, 0, 0x80, 0x01})},        // smallest negative magnitude
                    {Raw({0, 0, 0, 0}), Raw({0x12, 0x34, 0xD6, 0}), Raw({0, 0, 0x80, 0})},  // zeros
                    {Raw({0, 0, 0, 0x01})},
                    {Raw({0, 0, 0, 0x80})},           // 0.5
                    {Raw({0xFF, 0xFF, 0x7F, 0x80})},  // just below 1
                    {Raw({0, 0, 0, 0x81})},           // 1
                    {Raw({1, 0, 0, 0x81})},           // 1 + 2^-23
                    {Raw({0, 0, 0x40, 0x81})},        // 1.5
                    {Raw({0, 0, 0, 0x82})},           // 2
                    {Raw({0, 0x24, 0x74, 0x94})},     // 1e6
                    {Raw({0xFF, 0xFF, 0x7F, 0xFF})}}});
  // With a zero exponent byte the value is zero whatever the sign and mantissa hold, so the row
  // filled with nines ties with the all-zero one. The 1 in the first byte is the lowest of 55
  // mantissa bits; it moves a positive value up but a negative one down, so -(1 + 2^-55) precedes
  // -1.
  cases.push_back({"BFloat8",
                   Seg(RM_TYPE_BFLOAT, 8),
                   {{Raw({0, 0, 0, 0, 0, 0, 0x80, 0x82})},  // -2
                    {Raw({1, 0, 0, 0, 0, 0, 0x80, 0x81})},  // -(1 + 2^-55)
                    {Raw({0, 0, 0, 0, 0, 0, 0x80, 0x81})},  // -1
                    {Raw({0, 0, 0, 0, 0, 0, 0, 0}), Raw({9, 9, 9, 9, 9, 9, 0x89, 0})},
                    {Raw({0, 0, 0, 0, 0, 0, 0, 0x81})},     // 1
                    {Raw({1, 0, 0, 0, 0, 0, 0, 0x81})},     // 1 + 2^-55
                    {Raw({0, 0, 0, 0, 0, 0, 0x40, 0x81})},  // 1.5
                    {Raw({0, 0, 0, 0, 0, 0, 0, 0x82})}}});

  // Year decides before month and month before day, so 1 February 1900 follows 2 January 1900.
  // Years 2000 (0x07D0) and 2256 (0x08D0) share their low byte, so only the high byte can separate
  // them. Year 94 means 94, not 1994, and sorts below 1899.
  cases.push_back({"Date",
                   Seg(RM_TYPE_DATE, 4),
                   {{Date(31, 12, 0)},
                    {Date(1, 1, 94)},
                    {Date(31, 12, 1899)},
                    {Date(1, 1, 1900)},
                    {Date(2, 1, 1900)},
                    {Date(1, 2, 1900)},
                    {Date(31, 12, 1999)},
                    {Date(1, 1, 2000)},
                    {Date(29, 2, 2000)},
                    {Date(1, 3, 2000)},
                    {Date(1, 1, 2256)},
                    {Date(31, 12, 65535)}}});
  // Each step to a larger unit resets the smaller ones, as from 0:59:59.99 to 1:00:00.00. The
  // hours in the last byte must therefore outweigh everything stored before them.
  cases.push_back({"Time",
                   Seg(RM_TYPE_TIME, 4),
                   {{Time(0, 0, 0, 0)},
                    {Time(0, 0, 0, 1)},
                    {Time(0, 0, 0, 99)},
                    {Time(0, 0, 1, 0)},
                    {Time(0, 0, 59, 99)},
                    {Time(0, 1, 0, 0)},
                    {Time(0, 59, 59, 99)},
                    {Time(1, 0, 0, 0)},
                    {Time(13, 5, 9, 7)},
                    {Time(23, 59, 59, 99)}}});

  // Packed decimal, 5 digits and a sign nibble (0xD negative).
  cases.push_back({"Decimal3",
                   Seg(RM_TYPE_DECIMAL, 3),
                   {{Raw({0x99, 0x99, 0x9D})},
                    {Raw({0x12, 0x34, 0x5D})},
                    {Raw({0x00, 0x01, 0x0D})},
                    {Raw({0x00, 0x00, 0x1D})},
                    {Raw({0x00, 0x00, 0x0C}), Raw({0x00, 0x00, 0x0D}), Raw({0x00, 0x00, 0x0F})},
                    {Raw({0x00, 0x00, 0x1C}), Raw({0x00, 0x00, 0x1F}), Raw({0x00, 0x00, 0x1A})},
                    {Raw({0x00, 0x00, 0x9C})},
                    {Raw({0x00, 0x01, 0x0C})},
                    {Raw({0x12, 0x34, 0x5C})},
                    {Raw({0x99, 0x99, 0x9C})},
                    {Raw({0xA0, 0x00, 0x0C})}}});  // a non-digit nibble sorts above 9
  // One byte leaves room for one digit and the sign nibble, so the groups read -9, -1, 0, 1 and 9.
  // The zero with a negative sign nibble (0D) ties with the positive one (0C).
  cases.push_back({"Money1",
                   Seg(RM_TYPE_MONEY, 1),
                   {{Raw({0x9D})}, {Raw({0x1D})}, {Raw({0x0C}), Raw({0x0D})}, {Raw({0x1C})}, {Raw({0x9C})}}});

  // Zoned decimal with the sign overpunched on the last digit.
  cases.push_back({"Numeric4",
                   Seg(RM_TYPE_NUMERIC, 4),
                   {{Text("999R", 4)},
                    {Text("123J", 4)},
                    {Text("010}", 4)},
                    {Text("000J", 4), Text("   J", 4)},
                    {Text("0000", 4), Text("000{", 4), Text("000}", 4), Text("   0", 4), Text(" 00{", 4)},
                    {Text("0001", 4), Text("000A", 4), Text("   1", 4)},
                    {Text("0012", 4), Text("001B", 4)},
                    {Text("0100", 4), Text("010{", 4)},
                    {Text("1230", 4), Text("123{", 4)},
                    {Text("1231", 4), Text("123A", 4)},
                    {Text("9999", 4), Text("999I", 4)}}});

  // Bytes compare as unsigned, so 80 follows 'a' (61) and FF comes last. Without a collation table
  // case matters, which puts "a" after "B". A zero byte doesn't end the value: 00 00 00 01 is
  // greater than four zeros.
  cases.push_back({"String",
                   Seg(RM_TYPE_STRING, 4),
                   {{Str("", 4)},
                    {Raw({0, 0, 0, 1})},
                    {Str("AAAA", 4)},
                    {Str("AAAB", 4)},
                    {Str("AB", 4)},
                    {Str("B", 4)},
                    {Str("a", 4)},
                    {Raw({0x80, 0, 0, 0})},
                    {Raw({0xFF, 0xFF, 0xFF, 0xFF})}}});
  // "Zz" and "zz" tie and still come before "[", because z folds to 5A and "[" is 5B. Compared
  // without the table, 'z' (7A) would come after it.
  cases.push_back({"StringCollated",
                   Seg(RM_TYPE_STRING, 3, RM_KEY_ALT_COLLATING),
                   {{Str("AA", 3), Str("aa", 3), Str("aA", 3)},
                    {Str("abc", 3), Str("ABC", 3)},
                    {Str("abd", 3)},
                    {Str("Zz", 3), Str("zz", 3)},
                    {Str("[", 3)}},
                   UpperCaseCollation()});
  // The first byte counts the characters and whatever lies beyond them is ignored. A count of 200
  // acts as 4, the room available. Content decides before length, so "A" plus two zero bytes
  // precedes "AB", yet "A" plus one zero byte must still follow plain "A" and can't be confused
  // with padding.
  cases.push_back({"LString",
                   Seg(RM_TYPE_LSTRING, 5),
                   {{Raw({0, 'x', 'y', 'z', 'w'}), Raw({0, 0, 0, 0, 0})},
                    {Raw({1, 0, 'q', 'q', 'q'})},
                    {Raw({1, 'A', 'x', 'x', 'x'}), Raw({1, 'A', 0, 0, 0})},
                    {Raw({2, 'A', 0, 'y', 'y'})},
                    {Raw({3, 'A', 0, 0, 'y'})},
                    {Raw({2, 'A', 'B', 'z', 'z'})},
                    {Raw({4, 'A', 'B', 'C', 'D'}), Raw({200, 'A', 'B', 'C', 'D'})},
                    {Raw({1, 'B', 0, 0, 0})}}});
  // Folding applies to the counted characters, while the bytes after them stay without effect: "a"
  // followed by x x ties with "A" followed by zeros.
  cases.push_back({"LStringCollated",
                   Seg(RM_TYPE_LSTRING, 4, RM_KEY_ALT_COLLATING),
                   {{Raw({1, 'a', 'x', 'x'}), Raw({1, 'A', 0, 0})},
                    {Raw({2, 'a', 'b', 0}), Raw({2, 'A', 'B', 'z'})},
                    {Raw({1, 'b', 0, 0})}},
                   UpperCaseCollation()});
  // The value ends at the first zero byte, and the leftovers behind it are ignored. "ABCDE" fills
  // the segment with no terminator, so all five bytes count. The one-character string holding byte
  // 01 must still sort above the empty string.
  cases.push_back({"ZString",
                   Seg(RM_TYPE_ZSTRING, 5),
                   {{Raw({0, 'x', 'y', 'z', 'w'}), Raw({0, 0, 0, 0, 0})},
                    {Raw({1, 0, 'q', 'q', 'q'})},
                    {Raw({'A', 0, 'x', 'x', 'x'}), Raw({'A', 0, 0, 0, 0})},
                    {Raw({'A', 1, 0, 'y', 'y'})},
                    {Raw({'A', 'B', 0, 0, 0})},
                    {Raw({'A', 'B', 'C', 'D', 'E'})},
                    {Raw({'B', 0, 0, 0, 0})},
                    {Raw({0xFF, 0, 0, 0, 0})}}});
  // "back" and "BACK" use all four bytes without a terminator, so folding has to reach the last
  // byte of the segment too.
  cases.push_back({"ZStringCollated",
                   Seg(RM_TYPE_ZSTRING, 4, RM_KEY_ALT_COLLATING),
                   {{Raw({0, 'x', 'y', 'z'})},
                    {Raw({'a', 0, 'x', 'x'}), Raw({'A', 0, 0, 0})},
                    {Raw({'a', 'b', 0, 'q'}), Raw({'A', 'B', 0, 0})},
                    {Raw({'b', 'a', 'c', 'k'}), Raw({'B', 'A', 'C', 'K'})}},
                   UpperCaseCollation()});
  return cases;
}

class KeyOrder : public ::testing::TestWithParam<OrderCase> {};

// Encodes all values first and then compares every pair of groups. The segment is separate from
// the row so that a descending copy can be checked against the same ascending list; direction is 1
// for ascending and -1 for descending.
void ExpectOrder(const OrderCase& c, const SegmentDef& segment, int direction) {
  std::vector<std::vector<std::string>> encoded;
  for (const Group& g : c.ascending) {
    encoded.emplace_back();
    for (const Bytes& v : g) {
      encoded.back().push_back(Encode(segment, v, c.collation));
      // The encoded length must depend on the segment alone, never on the value, even for strings
      // that end early.
      EXPECT_EQ(encoded.back().back().size(), EncodedLength(std::span(&segment, 1)));
    }
  }
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Comparing each member with the first is enough, since equality carries over to the rest.
    // Direction plays no part: ties stay ties in a descending segment.
    for (size_t k = 1; k < encoded[i].size(); ++k) {
      EXPECT_EQ(Hex(encoded[i][k]), Hex(encoded[i][0])) << "group " << i << " value " << k;
    }
    // Checks all later groups rather than just the next one, so a failure names every pair that is
    // out of order.
    for (size_t j = i + 1; j < encoded.size(); ++j) {
      for (const std::string& a : encoded[i]) {
        for (const std::string& b : encoded[j]) {
          // Group i ranks below group j, so the ascending test expects -1 and the descending one
          // 1. This relies on Compare returning exactly -1, 0 or 1, not just any number of the
          // right sign.
          EXPECT_EQ(Compare(a, b), -direction) << "groups " << i << " and " << j << ": " << Hex(a) << "vs " << Hex(b);
        }
      }
    }
  }
}

TEST_P(KeyOrder, AscendingValuesEncodeInMemcmpOrder) { ExpectOrder(GetParam(), GetParam().segment, 1); }

TEST_P(KeyOrder, DescendingSegmentReversesTheOrder) {
  // Works on a copy because the parameter is const and shared. The flag is added with |= so that
  // RM_KEY_ALT_COLLATING and RM_KEY_BINARY survive.
  SegmentDef descending = GetParam().segment;
  descending.flags |= RM_KEY_DESCENDING;
  ExpectOrder(GetParam(), descending, -1);
}

// The row name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllTypes, KeyOrder, ::testing::ValuesIn(Cases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace moldar::engine::testing
