// Lengths, validity, multi-segment keys, extraction and null keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "key_test_support.h"

namespace moldar::engine::testing {
namespace {

// Exercises the key codec from its segment definitions outward: which type a segment counts as,
// which lengths that type accepts, how long and in what order encoded keys come out, and how key
// values are gathered from a record and recognised as null. Each test builds its own definitions
// and byte values, so the tests share no state and can run in any order. The ordering tests never
// inspect encoded bytes; they only compare encodings with the order the plain values should have.
TEST(KeyCodecTypes, EffectiveTypeFollowsTheFlags) {
  SegmentDef s;
  s.type = RM_TYPE_FLOAT;
  EXPECT_EQ(EffectiveType(s), RM_TYPE_STRING);
  s.flags = RM_KEY_BINARY;
  EXPECT_EQ(EffectiveType(s), RM_TYPE_UNSIGNED_BINARY);
  // With both flags set the extended type wins over the binary flag, so the stored type byte
  // counts again.
  s.flags = RM_KEY_BINARY | RM_KEY_EXTENDED_TYPE;
  EXPECT_EQ(EffectiveType(s), RM_TYPE_FLOAT);
}

// Runs a table of accepted and refused lengths through segments that carry the extended type flag,
// then drops that flag to show which checks remain. The unnamed type numbers 12, 13, 16 and 255
// have no accepted length here.
TEST(KeyCodecTypes, SegmentTypeValidChecksLengthPerType) {
  struct Case {
    uint8_t type;
    std::vector<uint16_t> valid;
    std::vector<uint16_t> invalid;
  };
  const std::vector<Case> cases = {
      {RM_TYPE_STRING, {1, 2, 100, 255}, {0, 256}},
      {RM_TYPE_LSTRING, {1, 255}, {0, 256}},
      {RM_TYPE_ZSTRING, {1, 255}, {0, 300}},
      {RM_TYPE_INTEGER, {1, 2, 4, 8}, {0, 3, 5, 6, 16}},
      {RM_TYPE_AUTO_INCREMENT, {2, 4, 8}, {0, 1, 3}},
      {RM_TYPE_UNSIGNED_BINARY, {1, 2, 4, 8}, {0, 3, 6}},
      {RM_TYPE_FLOAT, {4, 8}, {0, 1, 2, 6, 10}},
      {RM_TYPE_BFLOAT, {4, 8}, {2, 6}},
      {RM_TYPE_DATE, {4}, {1, 3, 5}},
      {RM_TYPE_TIME, {4}, {2, 8}},
      {RM_TYPE_LOGICAL, {1, 2}, {0, 3, 4}},
      {RM_TYPE_DECIMAL, {1, 5, 10, 255}, {0, 256}},
      {RM_TYPE_MONEY, {1, 8}, {0}},
      {RM_TYPE_NUMERIC, {1, 18, 255}, {0, 256}},
      {12, {}, {1, 2, 4}},
      {13, {}, {1, 2, 4}},
      {16, {}, {1, 4}},
      {255, {}, {1, 4}},
  };
  for (const Case& c : cases) {
    // The cast to int makes a failure print the type as a number; a uint8_t would be streamed as a
    // character.
    for (uint16_t n : c.valid) EXPECT_TRUE(SegmentTypeValid(Seg(c.type, n))) << int(c.type) << "/" << n;
    for (uint16_t n : c.invalid) EXPECT_FALSE(SegmentTypeValid(Seg(c.type, n))) << int(c.type) << "/" << n;
  }
  // Without the extended type the type byte is not read.
  SegmentDef old = Seg(12, 7);
  // Assigning the flags drops the extended type flag that Seg had set. Type 12 is then ignored,
  // and length 7 passes although an extended integer type accepts only sizes such as 1, 2, 4 and
  // 8.
  old.flags = RM_KEY_BINARY;
  EXPECT_TRUE(SegmentTypeValid(old));
  old.flags = 0;
  EXPECT_TRUE(SegmentTypeValid(old));
  // A length of zero stays refused even when the type byte is ignored.
  old.length = 0;
  EXPECT_FALSE(SegmentTypeValid(old));
}

// Callers can size a key from its definition alone only if no value changes the encoded length.
// Random bytes test this harder than well-formed values would, since they include malformed
// decimals and length bytes larger than their segment.
TEST(KeyCodecTypes, EncodedLengthDependsOnlyOnTheDefinition) {
  const std::vector<SegmentDef> segments = {Seg(RM_TYPE_STRING, 7),
                                            Seg(RM_TYPE_INTEGER, 4),
                                            Seg(RM_TYPE_FLOAT, 8),
                                            Seg(RM_TYPE_DECIMAL, 5),
                                            Seg(RM_TYPE_NUMERIC, 6),
                                            Seg(RM_TYPE_ZSTRING, 9),
                                            Seg(RM_TYPE_ZSTRING, 9, RM_KEY_ALT_COLLATING),
                                            Seg(RM_TYPE_LSTRING, 3, RM_KEY_DESCENDING),
                                            Seg(RM_TYPE_DATE, 4),
                                            Seg(12, 3),
                                            Seg(RM_TYPE_FLOAT, 3) /* refused length: encoded bytewise */};
  // The raw value is the segments laid end to end, 61 bytes for this list.
  size_t total_value = 0;
  for (const SegmentDef& s : segments) total_value += s.length;
  // The fixed seed gives the same 50 values on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const size_t expected = EncodedLength(segments);
  for (int round = 0; round < 50; ++round) {
    Bytes value(total_value);
    for (uint8_t& b : value) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(Encode(segments, value).size(), expected);
  }
  // Lengths add up segment by segment, so nothing in the encoded size depends on a segment's
  // neighbours.
  size_t sum = 0;
  for (const SegmentDef& s : segments) sum += EncodedLength(std::span(&s, 1));
  EXPECT_EQ(sum, expected);
}

TEST(KeyCodecTypes, ShortValueReadsAsZerosWithoutOverrun) {
  SegmentDef long_text = Seg(RM_TYPE_STRING, 300);  // refused length, encoded bytewise
  // Clearing the flags makes this a plain string by the old rules; its 300 bytes are over the 255
  // limit.
  long_text.flags = {};
  const std::vector<SegmentDef> segments = {Seg(RM_TYPE_INTEGER, 4), Seg(RM_TYPE_ZSTRING, 4),
                                            Seg(RM_TYPE_DECIMAL, 3, RM_KEY_DESCENDING), long_text};
  const size_t full = 4 + 4 + 3 + 300;
  // The segments end at bytes 4, 8, 11 and 311. These lengths therefore stop before any data,
  // inside the integer, exactly on a boundary, one byte into the decimal, one byte into the long
  // text, and one byte short of the full value.
  for (size_t have : {size_t{0}, size_t{2}, size_t{4}, size_t{9}, size_t{12}, full - 1}) {
    Bytes value(have);
    for (size_t i = 0; i < have; ++i) value[i] = static_cast<uint8_t>(i + 1);
    Bytes padded = value;
    padded.resize(full, 0);
    // A short value must encode exactly like the same bytes followed by zeros up to the full
    // length.
    EXPECT_EQ(Encode(segments, value), Encode(segments, padded)) << have << " bytes";
  }
}

TEST(KeyCodecTypes, AlternateCollationAppliesOnlyToFlaggedSegments) {
  uint8_t reverse[256];
  // Reversing the table turns 'A' (65) into 190 and 'B' (66) into 189, so the flagged segment puts
  // 'B' first while the plain one ignores the table.
  for (int i = 0; i < 256; ++i) reverse[i] = static_cast<uint8_t>(255 - i);
  const SegmentDef plain = Seg(RM_TYPE_STRING, 1);
  const SegmentDef alt = Seg(RM_TYPE_STRING, 1, RM_KEY_ALT_COLLATING);
  EXPECT_LT(Compare(Encode(plain, Raw({'A'}), reverse), Encode(plain, Raw({'B'}), reverse)), 0);
  EXPECT_GT(Compare(Encode(alt, Raw({'A'}), reverse), Encode(alt, Raw({'B'}), reverse)), 0);
}

// A collation may send a text byte to 0; a text must still sort after the
// shorter text it extends.
TEST(KeyCodecTypes, CollationMappingToZeroKeepsPrefixOrder) {
  uint8_t table[256];
  // Only 'X' moves, to 0, where it could be confused with the zero that ends or pads a text.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i == 'X' ? 0 : i);
  const SegmentDef z = Seg(RM_TYPE_ZSTRING, 4, RM_KEY_ALT_COLLATING);
  const SegmentDef l = Seg(RM_TYPE_LSTRING, 4, RM_KEY_ALT_COLLATING);
  EXPECT_LT(Compare(Encode(z, Raw({'A', 0, 0, 0}), table), Encode(z, Raw({'A', 'X', 0, 0}), table)), 0);
  EXPECT_LT(Compare(Encode(z, Raw({'A', 'X', 0, 0}), table), Encode(z, Raw({'A', 'X', 'X', 0}), table)), 0);
  // 'X' weighs 0 and byte 1 keeps its weight, so even three of them sort before a single 1 in the
  // same place.
  EXPECT_LT(Compare(Encode(z, Raw({'A', 'X', 'X', 'X'}), table), Encode(z, Raw({'A', 1, 0, 0}), table)), 0);
  // The first byte of this type is the text length, so "A" is compared with "AX".
  EXPECT_LT(Compare(Encode(l, Raw({1, 'A', 0, 0}), table), Encode(l, Raw({2, 'A', 'X', 0}), table)), 0);
}

// Keys of several segments sort by the first segment, then the next, each
// in its own direction.
TEST(KeyCodecKeys, MultiSegmentKeysSortLexicographically) {
  // Each value takes 2 + 3 + 2 = 7 bytes, and the segmented flag stands on every segment but the
  // last.
  const std::vector<SegmentDef> segments = {Seg(RM_TYPE_INTEGER, 2, RM_KEY_SEGMENTED),
                                            Seg(RM_TYPE_ZSTRING, 3, RM_KEY_SEGMENTED | RM_KEY_DESCENDING),
                                            Seg(RM_TYPE_DECIMAL, 2)};
  using Tuple = std::tuple<int16_t, std::string, int>;
  std::vector<Tuple> tuples;
  for (int16_t a : std::initializer_list<int16_t>{-300, -1, 0, 7, 300}) {
    for (const char* s : {"", "A", "AB", "B", "BA"}) {
      for (int d : {-999, -5, 0, 5, 999}) tuples.emplace_back(a, s, d);
    }
  }
  auto value_of = [](const Tuple& t) {
    const int d = std::get<2>(t);
    const int m = d < 0 ? -d : d;
    // Packs three digits and a sign into two bytes, with D for negative and C otherwise: -5
    // becomes 00 5D and 999 becomes 99 9C.
    const Bytes decimal = Raw({(m / 100) << 4 | (m / 10) % 10, (m % 10) << 4 | (d < 0 ? 0xD : 0xC)});
    return Concat({LittleEndian(std::get<0>(t)), Text(std::get<1>(t), 3, 0), decimal});
  };
  std::mt19937 rng(11);
  // Shuffling keeps the generation order from hiding a comparison that does nothing.
  std::shuffle(tuples.begin(), tuples.end(), rng);
  std::vector<std::pair<std::string, Tuple>> encoded;
  for (const Tuple& t : tuples) encoded.emplace_back(Encode(segments, value_of(t)), t);
  // Sorts on the encoded bytes alone; std::string compares them as unsigned, as memcmp does.
  std::sort(encoded.begin(), encoded.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::sort(tuples.begin(), tuples.end(), [](const Tuple& x, const Tuple& y) {
    if (std::get<0>(x) != std::get<0>(y)) return std::get<0>(x) < std::get<0>(y);
    // The comparison is turned round because the text segment descends: "BA", "B", "AB", "A", then
    // the empty text.
    if (std::get<1>(x) != std::get<1>(y)) return std::get<1>(x) > std::get<1>(y);
    return std::get<2>(x) < std::get<2>(y);
  });
  ASSERT_EQ(encoded.size(), tuples.size());
  for (size_t i = 0; i < tuples.size(); ++i) {
    // All 125 tuples differ, so each position has exactly one right answer; two tuples with equal
    // encodings could land in either order.
    EXPECT_EQ(encoded[i].second, tuples[i]) << "position " << i;
  }
}

TEST(KeyCodecKeys, ExtractKeyValueGathersSegmentsInKeyOrder) {
  const Bytes record = Raw({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  // Positions count from 1, so 7 starts at 'g'. The segment listed first comes first in the value
  // although it lies later in the record.
  const std::vector<SegmentDef> segments = {Seg(RM_TYPE_STRING, 2, RM_KEY_SEGMENTED, 7), Seg(RM_TYPE_STRING, 3, 0, 1)};
  // Old content must be replaced, not appended to.
  std::string value = "stale";
  ASSERT_TRUE(ExtractKeyValue(segments, record, &value));
  EXPECT_EQ(value, "ghabc");
}

TEST(KeyCodecKeys, ExtractKeyValueRefusesSegmentsPastTheRecord) {
  const Bytes record(10, 'x');
  struct Case {
    uint16_t position, length;
    bool fits;
  };
  // A segment fits when position - 1 + length is at most the record's 10 bytes. So 11/0 fits, as
  // an empty segment right at the end, while 10/2 would need 11 bytes; position 0 is refused
  // because counting starts at 1.
  const std::vector<Case> cases = {{1, 10, true},  {10, 1, true}, {11, 0, true},  {10, 2, false},
                                   {11, 1, false}, {0, 1, false}, {1, 11, false}, {65535, 255, false}};
  for (const Case& c : cases) {
    const SegmentDef s = Seg(RM_TYPE_STRING, c.length, 0, c.position);
    std::string value;
    EXPECT_EQ(ExtractKeyValue(std::span(&s, 1), record, &value), c.fits) << c.position << "/" << c.length;
  }
}

// The two flags differ in how segments combine: with RM_KEY_NULL every segment must hold its null
// value, with RM_KEY_MANUAL one such segment is enough.
TEST(KeyCodecKeys, NullKeys) {
  const SegmentDef a_null = Seg(RM_TYPE_STRING, 2, RM_KEY_NULL | RM_KEY_SEGMENTED, 1, ' ');
  const SegmentDef b_null = Seg(RM_TYPE_INTEGER, 2, RM_KEY_NULL, 3, 0);
  const SegmentDef a_manual = Seg(RM_TYPE_STRING, 2, RM_KEY_MANUAL | RM_KEY_SEGMENTED, 1, ' ');
  const SegmentDef b_manual = Seg(RM_TYPE_INTEGER, 2, RM_KEY_MANUAL, 3, 0);
  const SegmentDef a_plain = Seg(RM_TYPE_STRING, 2, RM_KEY_SEGMENTED, 1, ' ');
  const SegmentDef b_plain = Seg(RM_TYPE_INTEGER, 2, 0, 3, 0);
  const std::vector<SegmentDef> null_key = {a_null, b_null};
  const std::vector<SegmentDef> manual_key = {a_manual, b_manual};
  const std::vector<SegmentDef> plain_key = {a_plain, b_plain};
  struct Case {
    Bytes value;
    bool null_all, null_manual;
  };
  // Bytes 1-2 are the text, null when blank, and bytes 3-4 the integer, null when zero. Blank text
  // with integer bytes 0, 1 is thus null only for the manual key. The last row swaps the fillers,
  // so neither segment matches its own null value.
  const std::vector<Case> cases = {
      {Raw({' ', ' ', 0, 0}), true, true},   {Raw({' ', ' ', 0, 1}), false, true},
      {Raw({'x', ' ', 0, 0}), false, true},  {Raw({' ', 'x', 1, 0}), false, false},
      {Raw({0, 0, ' ', ' '}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNullKey(null_key, c.value), c.null_all) << Hex({c.value.begin(), c.value.end()});
    EXPECT_EQ(IsNullKey(manual_key, c.value), c.null_manual) << Hex({c.value.begin(), c.value.end()});
    // Without either flag a key is not null, even when its bytes equal the null values.
    EXPECT_FALSE(IsNullKey(plain_key, c.value));
  }
  const SegmentDef single = Seg(RM_TYPE_STRING, 3, RM_KEY_NULL, 1, 0xFF);
  EXPECT_TRUE(IsNullKey(std::span(&single, 1), Raw({0xFF, 0xFF, 0xFF})));
  // One differing byte, here the last, is enough to make the segment not null.
  EXPECT_FALSE(IsNullKey(std::span(&single, 1), Raw({0xFF, 0xFF, 0xFE})));
}

}  // namespace
}  // namespace moldar::engine::testing
