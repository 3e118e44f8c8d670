// Every key type orders its records by value through the public call:
// negative numbers, ties (duplicates, in insertion order) and descending
// keys included. Each row lists values in the order the key path must
// return them; values with the same rank are ties. Used by the local
// files' tests and by the server files' tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// One file with a single key. The segments must start at position 1 and follow each other without
// gaps, because CheckOrdering uses the first bytes of the record as the key value.
struct Row {
  const char* name;
  std::vector<Segment> segments;
  // The index in this list becomes the record's id. Ranks must rise along the key path, and equal
  // ranks mean that the engine must treat the values as equal even if their bytes differ.
  std::vector<std::pair<int, Bytes>> values;  // (rank, raw key value), in key-path order
  // Gives the file a collating table that maps lower case to upper case.
  bool collation = false;
};

template <typename T>
Bytes Le(T v) {
  // Copies the value as it lies in memory, so the result is little-endian only on a little-endian
  // machine.
  Bytes b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}
Bytes Str(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The least significant part comes first, with the year in two bytes: 2000 is 0xD0, 0x07. A plain
// byte comparison would therefore put dates in the wrong order.
Bytes Date(int d, int m, int y) {
  return {static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y & 0xFF),
          static_cast<uint8_t>(y >> 8)};
}
// Hundredths come first and hours last, so here too the bytes run against the order of value.
Bytes Time(int h, int m, int s, int c) {
  return {static_cast<uint8_t>(c), static_cast<uint8_t>(s), static_cast<uint8_t>(m), static_cast<uint8_t>(h)};
}

// Each row's segments carry this flag, as values of equal rank could not be inserted otherwise.
constexpr uint16_t kDup = RM_KEY_DUPLICATES;
constexpr uint16_t kDesc = RM_KEY_DESCENDING;

// The values sit where a plain byte comparison would go wrong: around zero, at both ends of the
// range and at byte borders. As little-endian bytes, 255 is FF 00 and 256 is 00 01, yet 255 must
// come first. Descending rows are listed the way the path returns them, largest value at rank 0.
std::vector<Row> Rows() {
  // The infinities are the outer ends of the float rows; -0.0 and 0.0 share a rank, and 1e-40f and
  // 1e-310 are subnormal values that must still sort above zero.
  const float finf = std::numeric_limits<float>::infinity();
  const double dinf = std::numeric_limits<double>::infinity();
  // Several ties have different bytes. In Decimal3 the last half byte is the sign, so 00 00 0C and
  // 00 00 0D are both zero, and 12 34 5C equals 12 34 5F. In Numeric4 the last character carries
  // digit and sign: "012L" is -123 and "012{" is 120. LString ignores bytes beyond its length byte
  // and ZString those after the first zero.
  return {
      {"Integer1",
       {{1, 1, kExt | kDup, RM_TYPE_INTEGER}},
       {{0, Le<int8_t>(-128)}, {1, Le<int8_t>(-1)}, {2, Le<int8_t>(0)}, {3, Le<int8_t>(1)}, {4, Le<int8_t>(127)}}},
      {"Integer2",
       {{1, 2, kExt | kDup, RM_TYPE_INTEGER}},
       {{0, Le<int16_t>(-32768)},
        {1, Le<int16_t>(-300)},
        {2, Le<int16_t>(-1)},
        {3, Le<int16_t>(0)},
        {3, Le<int16_t>(0)},
        {4, Le<int16_t>(300)},
        {5, Le<int16_t>(32767)}}},
      {"Integer4",
       {{1, 4, kExt | kDup, RM_TYPE_INTEGER}},
       {{0, Le<int32_t>(INT32_MIN)},
        {1, Le<int32_t>(-70000)},
        {2, Le<int32_t>(-1)},
        {3, Le<int32_t>(0)},
        {4, Le<int32_t>(65536)},
        {4, Le<int32_t>(65536)},
        {5, Le<int32_t>(INT32_MAX)}}},
      {"Integer8",
       {{1, 8, kExt | kDup, RM_TYPE_INTEGER}},
       {{0, Le<int64_t>(INT64_MIN)},
        {1, Le<int64_t>(-(int64_t{1} << 40))},
        {2, Le<int64_t>(-1)},
        {3, Le<int64_t>(0)},
        {4, Le<int64_t>(int64_t{1} << 40)},
        {5, Le<int64_t>(INT64_MAX)}}},
      {"Integer4Descending",
       {{1, 4, kExt | kDup | kDesc, RM_TYPE_INTEGER}},
       {{0, Le<int32_t>(INT32_MAX)},
        {1, Le<int32_t>(7)},
        {1, Le<int32_t>(7)},
        {2, Le<int32_t>(0)},
        {3, Le<int32_t>(-7)},
        {4, Le<int32_t>(INT32_MIN)}}},
      {"AutoIncrementGiven",
       {{1, 4, kExt | kDup, RM_TYPE_AUTO_INCREMENT}},
       {{0, Le<int32_t>(-100)}, {1, Le<int32_t>(-1)}, {2, Le<int32_t>(3)}, {3, Le<int32_t>(1000)}}},
      {"UnsignedBinary2",
       {{1, 2, kExt | kDup, RM_TYPE_UNSIGNED_BINARY}},
       {{0, Le<uint16_t>(0)},
        {1, Le<uint16_t>(1)},
        {2, Le<uint16_t>(255)},
        {3, Le<uint16_t>(256)},
        {4, Le<uint16_t>(65535)}}},
      {"OldBinary3",
       {{1, 3, RM_KEY_BINARY | kDup, 0}},
       {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0xFF, 0xFF, 0}}, {3, {0, 0, 1}}}},
      {"Float4",
       {{1, 4, kExt | kDup, RM_TYPE_FLOAT}},
       {{0, Le<float>(-finf)},
        {1, Le<float>(-1e30f)},
        {2, Le<float>(-1.5f)},
        {3, Le<float>(-0.0f)},
        {3, Le<float>(0.0f)},
        {4, Le<float>(1e-40f)},
        {5, Le<float>(2.5f)},
        {6, Le<float>(finf)}}},
      {"Float8",
       {{1, 8, kExt | kDup, RM_TYPE_FLOAT}},
       {{0, Le<double>(-dinf)},
        {1, Le<double>(-1e300)},
        {2, Le<double>(-0.25)},
        {3, Le<double>(0.0)},
        {4, Le<double>(1e-310)},
        {5, Le<double>(3.0)},
        {6, Le<double>(dinf)}}},
      {"BFloat4",
       {{1, 4, kExt | kDup, RM_TYPE_BFLOAT}},
       {{0, {0, 0, 0x80, 0x81}},
        {1, {0, 0, 0, 0}},
        {1, {0x12, 0x34, 0x56, 0}},
        {2, {0, 0, 0, 0x80}},
        {3, {0, 0, 0, 0x81}},
        {4, {0, 0, 0x40, 0x81}},
        {5, {0, 0, 0, 0x82}}}},
      {"Date",
       {{1, 4, kExt | kDup, RM_TYPE_DATE}},
       {{0, Date(31, 12, 1999)},
        {1, Date(1, 1, 2000)},
        {2, Date(2, 1, 2000)},
        {3, Date(1, 2, 2000)},
        {4, Date(1, 1, 2001)}}},
      {"Time",
       {{1, 4, kExt | kDup, RM_TYPE_TIME}},
       {{0, Time(0, 0, 0, 1)},
        {1, Time(0, 0, 1, 0)},
        {2, Time(0, 1, 0, 0)},
        {3, Time(1, 0, 0, 0)},
        {4, Time(23, 59, 59, 99)}}},
      {"Decimal3",
       {{1, 3, kExt | kDup, RM_TYPE_DECIMAL}},
       {{0, {0x12, 0x34, 0x5D}},
        {1, {0x00, 0x00, 0x2D}},
        {2, {0x00, 0x00, 0x0C}},
        {2, {0x00, 0x00, 0x0D}},
        {3, {0x00, 0x00, 0x7C}},
        {4, {0x12, 0x34, 0x5C}},
        {4, {0x12, 0x34, 0x5F}}}},
      {"Money3",
       {{1, 3, kExt | kDup, RM_TYPE_MONEY}},
       {{0, {0x99, 0x99, 0x9D}}, {1, {0x00, 0x01, 0x0D}}, {2, {0x00, 0x00, 0x0C}}, {3, {0x00, 0x10, 0x0C}}}},
      {"Logical1", {{1, 1, kExt | kDup, RM_TYPE_LOGICAL}}, {{0, {0}}, {1, {1}}, {2, {2}}, {3, {255}}}},
      {"Numeric4",
       {{1, 4, kExt | kDup, RM_TYPE_NUMERIC}},
       {{0, Str("012L")}, {1, Str("0000")}, {2, Str("  12")}, {2, Str("0012")}, {3, Str("012{")}, {4, Str("0999")}}},
      {"String3",
       {{1, 3, kExt | kDup, RM_TYPE_STRING}},
       {{0, Str("ABC")}, {1, Str("ABD")}, {2, Str("abc")}, {2, Str("abc")}, {3, Str("b  ")}}},
      {"String3Descending",
       {{1, 3, kExt | kDup | kDesc, RM_TYPE_STRING}},
       {{0, Str("b  ")}, {1, Str("abc")}, {2, Str("ABD")}, {3, Str("ABC")}}},
      {"String3Collated",
       {{1, 3, kExt | kDup | RM_KEY_ALT_COLLATING, RM_TYPE_STRING}},
       {{0, Str("ABC")}, {0, Str("abc")}, {0, Str("aBc")}, {1, Str("ABD")}, {2, Str("b  ")}},
       true},
      {"LString6",
       {{1, 6, kExt | kDup, RM_TYPE_LSTRING}},
       {{0, {0, 'z', 'z', 'z', 'z', 'z'}},
        {1, {2, 'a', 'b', 'x', 'x', 'x'}},
        {1, {2, 'a', 'b', 'y', 'y', 'y'}},
        {2, {3, 'a', 'b', 'c', 0, 0}},
        {3, {1, 'b', 0, 0, 0, 0}}}},
      {"ZString5",
       {{1, 5, kExt | kDup, RM_TYPE_ZSTRING}},
       {{0, {0, 'q', 'q', 'q', 'q'}},
        {1, {'a', 'b', 0, 'x', 'x'}},
        {1, {'a', 'b', 0, 'y', 'y'}},
        {2, {'a', 'b', 'c', 0, 0}},
        {3, {'b', 0, 0, 0, 0}}}},
      {"ZString5Descending",
       {{1, 5, kExt | kDup | kDesc, RM_TYPE_ZSTRING}},
       {{0, {'b', 0, 0, 0, 0}}, {1, {'a', 'b', 'c', 0, 0}}, {2, {'a', 'b', 0, 0, 0}}, {3, {0, 0, 0, 0, 0}}}},
      {"Integer2ThenStringDescending",
       {{1, 2, kExt | kDup, RM_TYPE_INTEGER}, {3, 1, kExt | kDup | kDesc, RM_TYPE_STRING}},
       {{0, Cat(Le<int16_t>(-1), Str("a"))},
        {1, Cat(Le<int16_t>(1), Str("z"))},
        {2, Cat(Le<int16_t>(1), Str("b"))},
        {2, Cat(Le<int16_t>(1), Str("b"))},
        {3, Cat(Le<int16_t>(1), Str("a"))},
        {4, Cat(Le<int16_t>(2), Str("z"))}}},
  };
}

// Inserts the row's values into a new file at path (shuffled) and checks
// every way along the key.
inline void CheckOrdering(const Row& row, const std::string& path) {
  uint16_t key_length = 0;
  for (const Segment& s : row.segments) key_length = static_cast<uint16_t>(key_length + s.length);
  // Four bytes after the key hold the value's id.
  const uint16_t record_length = static_cast<uint16_t>(key_length + 4);
  FileLayout file_spec(record_length, 512);
  file_spec.Key(row.segments);
  if (row.collation) {
    uint8_t table[256];
    // 'a' (97) becomes 65, which is 'A', so "abc", "aBc" and "ABC" compare as equal.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    file_spec.Collation(table);
  }
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  // Insert in a shuffled order; remember when each went in.
  std::vector<int> order(row.values.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // A fixed seed per row: seven values with a two-byte key give 7 * 31 + 2 = 219.
  std::mt19937 rng(static_cast<uint32_t>(row.values.size()) * 31 + key_length);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<int> inserted_at(row.values.size());
  for (size_t n = 0; n < order.size(); ++n) {
    const int id = order[n];
    Bytes r = row.values[id].second;
    r.resize(key_length, 0);
    // Ties can have identical key bytes, so the id is what tells their records apart.
    Bytes tail = Le<int32_t>(id);
    r.insert(r.end(), tail.begin(), tail.end());
    ASSERT_EQ(c.Insert(r), 0) << "value " << id;
    inserted_at[id] = static_cast<int>(n);
  }
  std::vector<int> expected(order);
  // Rank first, then time of insertion. The two zeros of Integer2 have ids 3 and 4; if 4 went in
  // first, the path must return 4 before 3.
  std::sort(expected.begin(), expected.end(), [&](int a, int b) {
    if (row.values[a].first != row.values[b].first) return row.values[a].first < row.values[b].first;
    return inserted_at[a] < inserted_at[b];
  });
  // Reads the id from the last record returned, so it is valid only after a successful get.
  auto id_of = [&] {
    int32_t id;
    std::memcpy(&id, c.got.data() + key_length, 4);
    return id;
  };
  std::vector<int> forward, backward;
  // Any status other than 0 ends the walk; an early stop shows up as a shorter list in the
  // comparison.
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) forward.push_back(id_of());
  for (int16_t s = c.Get(RM_OP_GET_LAST, 0); s == 0; s = c.Get(RM_OP_GET_PREVIOUS, 0)) backward.push_back(id_of());
  // After the reversal both walks must match the same list, so going backward has to return ties
  // newest first.
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
  // Searches by value: equal finds the first of its ties, greater skips them.
  for (size_t i = 0; i < row.values.size(); ++i) {
    const int rank = row.values[i].first;
    // Always finds an entry, since the probed value itself has this rank.
    auto first_of =
        std::find_if(expected.begin(), expected.end(), [&](int id) { return row.values[id].first == rank; });
    // The first entry of a higher rank, or the end if the probed rank is the last one.
    auto after = std::find_if(expected.begin(), expected.end(), [&](int id) { return row.values[id].first > rank; });
    Bytes probe = row.values[i].second;
    probe.resize(key_length, 0);
    // Each tie is probed with its own bytes, and all of them must lead to the same first record.
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, probe), 0) << row.name << " value " << i;
    EXPECT_EQ(id_of(), *first_of) << row.name << " equal " << i;
    ASSERT_EQ(c.Get(RM_OP_GET_GREATER_OR_EQUAL, 0, probe), 0);
    EXPECT_EQ(id_of(), *first_of);
    const int16_t gt = c.Get(RM_OP_GET_GREATER, 0, probe);
    // Nothing lies beyond the last rank, so the search must report the end instead of a record.
    if (after == expected.end()) {
      EXPECT_EQ(gt, RM_STATUS_END_OF_FILE);
    } else {
      ASSERT_EQ(gt, 0);
      EXPECT_EQ(id_of(), *after) << row.name << " greater " << i;
    }
    const int16_t lt = c.Get(RM_OP_GET_LESS, 0, probe);
    if (first_of == expected.begin()) {
      EXPECT_EQ(lt, RM_STATUS_END_OF_FILE);
    } else {
      ASSERT_EQ(lt, 0);
      // The entry just before the first tie is the one inserted last among those of the rank
      // before.
      EXPECT_EQ(id_of(), *std::prev(first_of)) << row.name << " less " << i;
    }
    ASSERT_EQ(c.Get(RM_OP_GET_LESS_OR_EQUAL, 0, probe), 0);
    // The last of the ties. Stepping back is valid even when after is the end, because at least
    // the probed value lies before it.
    EXPECT_EQ(id_of(), *std::prev(after)) << row.name << " less or equal " << i;
  }
}

}  // namespace
}  // namespace moldar::engine::testing
