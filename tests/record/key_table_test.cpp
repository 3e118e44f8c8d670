/*
 * Checks how the flat list of segments in a file definition is split into keys, a key ending at
 * its first segment without the segmented flag. ReadKeyTable is the strict reader: it fills a
 * table or refuses the definition as a whole. ReadDefinitionKeys is the lenient one, returning
 * what it could read and whether that was complete, and SegmentsOfKey picks one key out of a table
 * already in memory. The cases vary the returned length and the key count independently of what
 * the buffer really holds.
 */
#include "record/key_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace moldar::record {
namespace {

// A definition whose keys have the given segment lengths.
FileSpecBuffer Definition(const std::vector<std::vector<uint16_t>>& keys) {
  FileSpecBuffer file_spec{};
  size_t index = 0;
  for (const auto& key : keys) {
    for (size_t i = 0; i < key.size(); ++i) {
      // Every segment but the last of its key is flagged: {4, 6} gives one flagged entry and one
      // plain entry.
      const uint16_t flags = i + 1 < key.size() ? RM_KEY_SEGMENTED : 0;
      // The position is just the running number of the segment, from 1, not a byte offset; it lets
      // a test tell which entry it got back.
      WriteKeySegmentSpec({static_cast<uint16_t>(index + 1), key[i], flags, 0, 0, 0}, index, file_spec);
      ++index;
    }
  }
  return file_spec;
}

// A 16-byte header and 16 bytes for each segment: 6 segments give 112.
uint16_t LengthFor(size_t segments) { return static_cast<uint16_t>(16 + 16 * segments); }

TEST(ReadKeyTable, KeysOfTwoOneAndThreeSegments) {
  const FileSpecBuffer file_spec = Definition({{4, 6}, {20}, {2, 3, 5}});
  KeyTable table;
  ASSERT_TRUE(ReadKeyTable(file_spec, LengthFor(6), 3, &table));
  EXPECT_EQ(table.segment_count, 6);
  // Key lengths are sums over their segments: 4 + 6 = 10, 20, and 2 + 3 + 5 = 10.
  EXPECT_EQ(table.longest_key, 20);
  EXPECT_EQ(table.segments[1].length, 6);
  EXPECT_EQ(table.segments[1].flags, 0);
  EXPECT_EQ(table.segments[0].flags, RM_KEY_SEGMENTED);
  EXPECT_EQ(table.segments[5].position, 6);
  // Fewer keys than the definition holds: the rest is not read.
  ASSERT_TRUE(ReadKeyTable(file_spec, LengthFor(6), 2, &table));
  EXPECT_EQ(table.segment_count, 3);
}

TEST(ReadKeyTable, RefusesDefinitionsThatDoNotHoldTogether) {
  std::vector<std::vector<uint16_t>> twenty_four(24, std::vector<uint16_t>{1});
  // One key whose 24th segment still carries the segmented flag.
  FileSpecBuffer unfinished = Definition({std::vector<uint16_t>(24, 1)});
  // Index 23 is the last of 24 entries, so the key has nowhere left to end.
  WriteKeySegmentSpec({24, 1, RM_KEY_SEGMENTED, 0, 0, 0}, 23, unfinished);
  // Two cases guard against narrow arithmetic: a key count of 256 is 0 in one byte, and 65535 + 2
  // is 1 in 16 bits, so either would pass if it were cut before the check.
  struct Case {
    const char* name;
    FileSpecBuffer file_spec;
    uint16_t returned;
    uint16_t keys;
    bool valid;
  } cases[] = {
      {"24 keys of one segment", Definition(twenty_four), LengthFor(24), 24, true},
      {"25 keys", Definition(twenty_four), LengthFor(24), 25, false},
      {"key count 256 whose low byte is 0", Definition({{4}}), LengthFor(1), 256, false},
      {"key of 24 segments", Definition({std::vector<uint16_t>(24, 1)}), LengthFor(24), 1, true},
      {"last key runs past 24 segments", unfinished, LengthFor(24), 1, false},
      {"segments past the returned length", Definition({{4}, {4}, {4}}), LengthFor(2), 3, false},
      {"returned length shorter than the header", Definition({{4}}), 10, 1, false},
      {"key of exactly 255 bytes", Definition({{200, 55}}), LengthFor(2), 1, true},
      {"key of 256 bytes", Definition({{200, 56}}), LengthFor(2), 1, false},
      {"lengths that wrap in 16 bits", Definition({{65535, 2}}), LengthFor(2), 1, false},
      {"one segment of 300 bytes", Definition({{300}}), LengthFor(1), 1, false},
  };
  for (const Case& c : cases) {
    KeyTable table;
    // A mark no valid definition can produce, as 24 segments are the most; if it survives a
    // refusal, the count was not touched.
    table.segment_count = 99;
    EXPECT_EQ(ReadKeyTable(c.file_spec, c.returned, c.keys, &table), c.valid) << c.name;
    if (!c.valid) {
      EXPECT_EQ(table.segment_count, 99) << c.name << ": table changed on failure";
    }
  }
}

// What the describe and stat commands print from: the keys as far as the
// definition reaches, the key it stopped in kept, never a read past it.
TEST(ReadDefinitionKeys, GroupsSegmentsIntoKeysAsFarAsTheDefinitionReaches) {
  FileSpecBuffer unfinished = Definition({std::vector<uint16_t>(24, 1)});
  WriteKeySegmentSpec({24, 1, RM_KEY_SEGMENTED, 0, 0, 0}, 23, unfinished);
  // The returned length and the key count each bound the reading. With {4} and {1, 2, 3} but only
  // three entries returned, the second key stops after two, giving {1, 2} and an incomplete
  // result. A returned length of 5000 is held to the buffer itself.
  struct Case {
    const char* name;
    FileSpecBuffer file_spec;
    size_t returned;
    uint16_t keys;
    std::vector<size_t> segments_per_key;
    size_t segments_read;
    bool complete;
  } cases[] = {
      {"keys of two, one and three segments",
       Definition({{4, 6}, {20}, {2, 3, 5}}),
       LengthFor(6),
       3,
       {2, 1, 3},
       6,
       true},
      {"fewer keys asked than held", Definition({{4, 6}, {20}, {2, 3, 5}}), LengthFor(6), 2, {2, 1}, 3, true},
      {"no keys", Definition({{4}}), LengthFor(1), 0, {}, 0, true},
      {"returned bytes end inside a key", Definition({{4}, {1, 2, 3}}), LengthFor(3), 2, {1, 2}, 3, false},
      {"more keys claimed than held", Definition({{4}, {4}}), LengthFor(2), 5, {1, 1}, 2, false},
      {"a key still going at the 24th segment", unfinished, LengthFor(24), 1, {24}, 24, false},
      {"returned bytes past the whole buffer", Definition({{4}}), 5000, 1, {1}, 1, true},
      {"returned length shorter than the header", Definition({{4}}), 10, 1, {}, 0, false},
      {"nothing returned", Definition({{4}}), 0, 1, {}, 0, false},
  };
  for (const Case& c : cases) {
    const DefinitionKeys got = ReadDefinitionKeys(c.file_spec, c.returned, c.keys);
    std::vector<size_t> per_key;
    for (const auto& key : got.keys) per_key.push_back(key.size());
    EXPECT_EQ(per_key, c.segments_per_key) << c.name;
    EXPECT_EQ(got.segments_read, c.segments_read) << c.name;
    EXPECT_EQ(got.complete, c.complete) << c.name;
  }
  // The table above compares only counts; this checks that the entries land in the right key, the
  // third one opening key 1.
  const DefinitionKeys keys = ReadDefinitionKeys(Definition({{4, 6}, {20}}), LengthFor(3), 2);
  ASSERT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(keys.keys[0][1].length, 6);
  EXPECT_EQ(keys.keys[0][0].flags, RM_KEY_SEGMENTED);
  EXPECT_EQ(keys.keys[1][0].position, 3);
}

// The file object's table: a key ends at its first entry without the
// segmented flag; a last key whose entries all carry it runs to the end.
TEST(SegmentsOfKey, EachKeyTakesItsEntriesAndNoOther) {
  // Entries 0 and 1 form key 0, entry 2 is key 1, and entries 3 and 4 form key 2, which ends only
  // because the table does.
  const KeySegmentEntry table[] = {
      {1, 4, RM_KEY_SEGMENTED, 0, 0},  {5, 2, 0, 0, 0}, {7, 1, 0, 0, 0}, {8, 3, RM_KEY_SEGMENTED, 0, 0},
      {11, 5, RM_KEY_SEGMENTED, 0, 0},
  };
  const struct {
    size_t key;
    std::vector<uint16_t> positions;
  } cases[] = {{0, {1, 5}}, {1, {7}}, {2, {8, 11}}, {3, {}}, {100, {}}};
  // Key numbers past the last key, 3 and 100 here, give an empty range rather than an error.
  for (const auto& c : cases) {
    std::vector<uint16_t> positions;
    for (const KeySegmentEntry& e : SegmentsOfKey(table, c.key)) positions.push_back(e.position);
    EXPECT_EQ(positions, c.positions) << "key " << c.key;
  }
  EXPECT_TRUE(SegmentsOfKey({}, 0).empty());
}

}  // namespace
}  // namespace moldar::record
