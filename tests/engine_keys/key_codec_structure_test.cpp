// Lengths, validity, multi-segment keys, extraction and null keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "key_test_support.h"

namespace moldar::engine::testing {
namespace {

// The type byte stays float throughout and counts only once the extended flag is set. Before that
// the binary flag alone chooses between string and unsigned binary.
TEST(KeyCodecTypes, EffectiveTypeFollowsTheFlags) {
  SegmentDef s;
  s.type = kTypeFloat;
  EXPECT_EQ(EffectiveType(s), kTypeString);
  s.flags = kKeyBinary;
  EXPECT_EQ(EffectiveType(s), kTypeUnsignedBinary);
  s.flags = kKeyBinary | kKeyExtendedType;
  EXPECT_EQ(EffectiveType(s), kTypeFloat);
}

// The lists sit on the edges of each rule: 255 passes for the text types and 256 does not, and the
// fixed-width types take just their own widths. The four bare numbers at the end are refused at
// each length tried.
TEST(KeyCodecTypes, SegmentTypeValidChecksLengthPerType) {
  struct Case {
    uint8_t type;
    std::vector<uint16_t> valid;
    std::vector<uint16_t> invalid;
  };
  const std::vector<Case> cases = {
      {kTypeString, {1, 2, 100, 255}, {0, 256}},
      {kTypeLString, {1, 255}, {0, 256}},
      {kTypeZString, {1, 255}, {0, 300}},
      {kTypeInteger, {1, 2, 4, 8}, {0, 3, 5, 6, 16}},
      {kTypeAutoIncrement, {2, 4, 8}, {0, 1, 3}},
      {kTypeUnsignedBinary, {1, 2, 4, 8}, {0, 3, 6}},
      {kTypeFloat, {4, 8}, {0, 1, 2, 6, 10}},
      {kTypeBFloat, {4, 8}, {2, 6}},
      {kTypeDate, {4}, {1, 3, 5}},
      {kTypeTime, {4}, {2, 8}},
      {kTypeLogical, {1, 2}, {0, 3, 4}},
      {kTypeDecimal, {1, 5, 10, 255}, {0, 256}},
      {kTypeMoney, {1, 8}, {0}},
      {kTypeNumeric, {1, 18, 255}, {0, 256}},
      {12, {}, {1, 2, 4}},
      {13, {}, {1, 2, 4}},
      {16, {}, {1, 4}},
      {255, {}, {1, 4}},
  };
  for (const Case& c : cases) {
    // The type is a uint8_t, which a stream would print as a character, hence the cast to int.
    for (uint16_t n : c.valid) EXPECT_TRUE(SegmentTypeValid(Seg(c.type, n))) << int(c.type) << "/" << n;
    for (uint16_t n : c.invalid) EXPECT_FALSE(SegmentTypeValid(Seg(c.type, n))) << int(c.type) << "/" << n;
  }
  // Without the extended type the type byte is not read.
  SegmentDef old = Seg(12, 7);
  // Type 12 is refused above, and so are odd widths such as 3 for the extended unsigned binary,
  // yet 7 bytes pass here as plain binary. A length of zero is still refused.
  old.flags = kKeyBinary;
  EXPECT_TRUE(SegmentTypeValid(old));
  old.flags = {};
  EXPECT_TRUE(SegmentTypeValid(old));
  old.length = 0;
  EXPECT_FALSE(SegmentTypeValid(old));
}

// Random bytes are mostly not valid numbers, dates or terminated texts, so the fixed length has to
// hold for malformed values too, and for a type or a length that SegmentTypeValid refuses.
TEST(KeyCodecTypes, EncodedLengthDependsOnlyOnTheDefinition) {
  const std::vector<SegmentDef> segments = {Seg(kTypeString, 7),
                                            Seg(kTypeInteger, 4),
                                            Seg(kTypeFloat, 8),
                                            Seg(kTypeDecimal, 5),
                                            Seg(kTypeNumeric, 6),
                                            Seg(kTypeZString, 9),
                                            Seg(kTypeZString, 9, kKeyAltCollating),
                                            Seg(kTypeLString, 3, kKeyDescending),
                                            Seg(kTypeDate, 4),
                                            Seg(12, 3),
                                            Seg(kTypeFloat, 3) /* refused length: encoded bytewise */};
  // The value is the segments laid end to end: 61 bytes for this list.
  size_t total_value = 0;
  for (const SegmentDef& s : segments) total_value += s.length;
  std::mt19937 rng(7);
  const size_t expected = EncodedLength(segments);
  for (int round = 0; round < 50; ++round) {
    Bytes value(total_value);
    for (uint8_t& b : value) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(Encode(segments, value).size(), expected);
  }
  // The length of a key is the sum of its segments' lengths, so a segment takes the same room
  // whatever stands beside it.
  size_t sum = 0;
  for (const SegmentDef& s : segments) sum += EncodedLength(std::span(&s, 1));
  EXPECT_EQ(sum, expected);
}

// A value shorter than its definition must encode as if it were filled up with zero bytes. The
// vector holds exactly the bytes given, so reading further would leave its bounds.
TEST(KeyCodecTypes, ShortValueReadsAsZerosWithoutOverrun) {
  SegmentDef long_text = Seg(kTypeString, 300);  // refused length, encoded bytewise
  long_text.flags = {};
  const std::vector<SegmentDef> segments = {Seg(kTypeInteger, 4), Seg(kTypeZString, 4),
                                            Seg(kTypeDecimal, 3, kKeyDescending), long_text};
  const size_t full = 4 + 4 + 3 + 300;
  // The segments start at 0, 4, 8 and 11. So 0 is empty, 2 stops inside the integer, 4 right after
  // it, 9 one byte into the decimal, 12 one byte into the long text, and 310 one byte short of the
  // end.
  for (size_t have : {size_t{0}, size_t{2}, size_t{4}, size_t{9}, size_t{12}, full - 1}) {
    Bytes value(have);
    for (size_t i = 0; i < have; ++i) value[i] = static_cast<uint8_t>(i + 1);
    Bytes padded = value;
    padded.resize(full, 0);
    EXPECT_EQ(Encode(segments, value), Encode(segments, padded)) << have << " bytes";
  }
}

// The table turns the order round: 'A' (65) becomes 190 and 'B' (66) becomes 189. Both segments
// are given it, but the plain one must still put A before B.
TEST(KeyCodecTypes, AlternateCollationAppliesOnlyToFlaggedSegments) {
  uint8_t reverse[256];
  for (int i = 0; i < 256; ++i) reverse[i] = static_cast<uint8_t>(255 - i);
  const SegmentDef plain = Seg(kTypeString, 1);
  const SegmentDef alt = Seg(kTypeString, 1, kKeyAltCollating);
  EXPECT_LT(Compare(Encode(plain, Raw({'A'}), reverse), Encode(plain, Raw({'B'}), reverse)), 0);
  EXPECT_GT(Compare(Encode(alt, Raw({'A'}), reverse), Encode(alt, Raw({'B'}), reverse)), 0);
}

// A collation may send a text byte to 0; a text must still sort after the
// shorter text it extends.
TEST(KeyCodecTypes, CollationMappingToZeroKeepsPrefixOrder) {
  uint8_t table[256];
  // X becomes 0, the same value as the padding behind a short text, and the other bytes keep
  // theirs. Stored as they are, "A" and "AX" would come out equal.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i == 'X' ? 0 : i);
  const SegmentDef z = Seg(kTypeZString, 4, kKeyAltCollating);
  const SegmentDef l = Seg(kTypeLString, 4, kKeyAltCollating);
  EXPECT_LT(Compare(Encode(z, Raw({'A', 0, 0, 0}), table), Encode(z, Raw({'A', 'X', 0, 0}), table)), 0);
  EXPECT_LT(Compare(Encode(z, Raw({'A', 'X', 0, 0}), table), Encode(z, Raw({'A', 'X', 'X', 0}), table)), 0);
  // X collates as 0, below the byte 1, so the full-length "AXXX" still comes before the two-byte
  // text that ends in 1.
  EXPECT_LT(Compare(Encode(z, Raw({'A', 'X', 'X', 'X'}), table), Encode(z, Raw({'A', 1, 0, 0}), table)), 0);
  // The first byte of this type is the length, so these are "A" and "AX" again, told apart by
  // their counts.
  EXPECT_LT(Compare(Encode(l, Raw({1, 'A', 0, 0}), table), Encode(l, Raw({2, 'A', 'X', 0}), table)), 0);
}

// Keys of several segments sort by the first segment, then the next, each
// in its own direction.
TEST(KeyCodecKeys, MultiSegmentKeysSortLexicographically) {
  // The segmented flag stands on each segment but the last, and just the middle one is descending.
  // A value is 2 + 3 + 2 = 7 bytes.
  const std::vector<SegmentDef> segments = {Seg(kTypeInteger, 2, kKeySegmented),
                                            Seg(kTypeZString, 3, kKeySegmented | kKeyDescending), Seg(kTypeDecimal, 2)};
  using Tuple = std::tuple<int16_t, std::string, int>;
  std::vector<Tuple> tuples;
  // Five choices in each place give 125 different tuples, so neither sort below has ties to break.
  for (int16_t a : {-300, -1, 0, 7, 300}) {
    for (const char* s : {"", "A", "AB", "B", "BA"}) {
      for (int d : {-999, -5, 0, 5, 999}) tuples.emplace_back(a, s, d);
    }
  }
  // Builds the record bytes for a tuple. The decimal is packed with three digits and a sign
  // nibble, D for negative and C otherwise: -999 becomes 99 9D, 5 becomes 00 5C and 0 becomes 00
  // 0C. The text is filled up with zeros to three bytes.
  auto value_of = [](const Tuple& t) {
    const int d = std::get<2>(t);
    const int m = d < 0 ? -d : d;
    const Bytes decimal = Raw({(m / 100) << 4 | (m / 10) % 10, (m % 10) << 4 | (d < 0 ? 0xD : 0xC)});
    return Concat({LittleEndian(std::get<0>(t)), Text(std::get<1>(t), 3, 0), decimal});
  };
  std::mt19937 rng(11);
  std::shuffle(tuples.begin(), tuples.end(), rng);
  std::vector<std::pair<std::string, Tuple>> encoded;
  for (const Tuple& t : tuples) encoded.emplace_back(Encode(segments, value_of(t)), t);
  // std::string compares its characters as unsigned bytes, so this is the plain byte order that an
  // encoded key has to sort by.
  std::sort(encoded.begin(), encoded.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::sort(tuples.begin(), tuples.end(), [](const Tuple& x, const Tuple& y) {
    if (std::get<0>(x) != std::get<0>(y)) return std::get<0>(x) < std::get<0>(y);
    // The descending segment is turned round here, so for one integer the texts run BA, B, AB, A
    // and the empty one last.
    if (std::get<1>(x) != std::get<1>(y)) return std::get<1>(x) > std::get<1>(y);
    return std::get<2>(x) < std::get<2>(y);
  });
  ASSERT_EQ(encoded.size(), tuples.size());
  for (size_t i = 0; i < tuples.size(); ++i) {
    EXPECT_EQ(encoded[i].second, tuples[i]) << "position " << i;
  }
}

// Positions count from 1, so the first segment takes bytes 7 and 8, "gh", and the second takes 1
// to 3, "abc". The order of the segments decides, not their place in the record, and the old
// content of value is replaced rather than added to.
TEST(KeyCodecKeys, ExtractKeyValueGathersSegmentsInKeyOrder) {
  const Bytes record = Raw({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  const std::vector<SegmentDef> segments = {Seg(kTypeString, 2, kKeySegmented, 7), Seg(kTypeString, 3, 0, 1)};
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
  // A segment fits when position + length - 1 is at most 10: {10, 1} ends at 10 and fits, {10, 2}
  // ends at 11 and does not. An empty segment at 11 also ends at 10. Position 0 is refused because
  // positions start at 1, and the last case ends at 65789, more than 16 bits hold.
  const std::vector<Case> cases = {{1, 10, true},  {10, 1, true}, {11, 0, true},  {10, 2, false},
                                   {11, 1, false}, {0, 1, false}, {1, 11, false}, {65535, 255, false}};
  for (const Case& c : cases) {
    const SegmentDef s = Seg(kTypeString, c.length, 0, c.position);
    std::string value;
    EXPECT_EQ(ExtractKeyValue(std::span(&s, 1), record, &value), c.fits) << c.position << "/" << c.length;
  }
}

// Under kKeyNull a key is null when all its segments are filled with their null byte, under
// kKeyManual when at least one is. With neither flag it is not null, even though the segments name
// a null byte.
TEST(KeyCodecKeys, NullKeys) {
  const SegmentDef a_null = Seg(kTypeString, 2, kKeyNull | kKeySegmented, 1, ' ');
  const SegmentDef b_null = Seg(kTypeInteger, 2, kKeyNull, 3, 0);
  const SegmentDef a_manual = Seg(kTypeString, 2, kKeyManual | kKeySegmented, 1, ' ');
  const SegmentDef b_manual = Seg(kTypeInteger, 2, kKeyManual, 3, 0);
  const SegmentDef a_plain = Seg(kTypeString, 2, kKeySegmented, 1, ' ');
  const SegmentDef b_plain = Seg(kTypeInteger, 2, 0, 3, 0);
  const std::vector<SegmentDef> null_key = {a_null, b_null};
  const std::vector<SegmentDef> manual_key = {a_manual, b_manual};
  const std::vector<SegmentDef> plain_key = {a_plain, b_plain};
  struct Case {
    Bytes value;
    bool null_all, null_manual;
  };
  // Two spaces with 0, 1 fill just the first segment, so that key is null under manual alone. One
  // other byte spoils a segment, as in ' ', 'x'. In the last case the fills are swapped, and since
  // each segment is held against its own null byte, neither counts.
  const std::vector<Case> cases = {
      {Raw({' ', ' ', 0, 0}), true, true},   {Raw({' ', ' ', 0, 1}), false, true},
      {Raw({'x', ' ', 0, 0}), false, true},  {Raw({' ', 'x', 1, 0}), false, false},
      {Raw({0, 0, ' ', ' '}), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNullKey(null_key, c.value), c.null_all) << Hex({c.value.begin(), c.value.end()});
    EXPECT_EQ(IsNullKey(manual_key, c.value), c.null_manual) << Hex({c.value.begin(), c.value.end()});
    EXPECT_FALSE(IsNullKey(plain_key, c.value));
  }
  // The null byte can be any value, here 0xFF, and a difference in the last byte alone is enough
  // to make the key not null.
  const SegmentDef single = Seg(kTypeString, 3, kKeyNull, 1, 0xFF);
  EXPECT_TRUE(IsNullKey(std::span(&single, 1), Raw({0xFF, 0xFF, 0xFF})));
  EXPECT_FALSE(IsNullKey(std::span(&single, 1), Raw({0xFF, 0xFF, 0xFE})));
}

}  // namespace
}  // namespace moldar::engine::testing
