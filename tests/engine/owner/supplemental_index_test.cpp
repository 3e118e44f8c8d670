// Supplemental indexes: a key built on a file that has records, kept up to
// date by later writes, shown by Stat, kept over reopening, and dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "owner_test_support.h"

namespace moldar::engine::testing {
namespace {

// Builds keys on files that already exist and compares what they return with results worked out
// independently. One test mirrors its writes in an in-memory model and compares walks, Stat counts
// and lookups with it; the others work from known record contents, refused definitions and
// positions held by further clients. Steps run in sequence on one file, so key numbers and record
// counts at any point depend on the adds and drops before it. Structure checks follow the changes,
// and several tests reopen the file to see that the key set was stored.
const Segment kGroupDup = {24, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE | RM_KEY_NULL, RM_TYPE_STRING, 0};
// Segment positions count from 1: position 32 is byte offset 31, where MarkedRecord writes the id
// as text, and position 24 above is offset 23, the group.
const Segment kIdTextUnique = {32, 8, kExt, RM_TYPE_STRING};

// Zero-pads to the full 8 bytes, as MarkedRecord does, because an equal lookup needs the whole key
// value; longer text is cut.
std::vector<uint8_t> Text8(const std::string& s) {
  std::vector<uint8_t> v(8, 0);
  std::memcpy(v.data(), s.data(), std::min<size_t>(8, s.size()));
  return v;
}

// What a key with duplicates in stamp order must give: by group, then by
// the time each record was last written; records without a group are
// left out (null key).
struct Model {
  struct Row {
    std::string group;
    uint64_t written;
  };
  std::map<int32_t, Row> rows;
  uint64_t clock = 0;
  // Replaces the whole row with a fresh stamp, so rewriting a record with its old group still
  // moves it behind its equals.
  void Write(int32_t id, const std::string& group) { rows[id] = {group, ++clock}; }
  std::vector<int32_t> Walk() const {
    // Tuples compare group first, then stamp. Stamps are unique, so the id in third place never
    // decides the order.
    std::vector<std::tuple<std::string, uint64_t, int32_t>> v;
    for (const auto& [id, r] : rows) {
      if (!r.group.empty()) v.emplace_back(r.group, r.written, id);
    }
    std::sort(v.begin(), v.end());
    std::vector<int32_t> ids;
    for (const auto& t : v) ids.push_back(std::get<2>(t));
    return ids;
  }
  // Counts distinct groups without the empty one, to match the number of distinct values Stat
  // reports for a key that skips null values.
  size_t Groups() const {
    std::set<std::string> g;
    for (const auto& [id, r] : rows) {
      if (!r.group.empty()) g.insert(r.group);
    }
    return g.size();
  }
};

// Ids 8, 17, 26 and so on get no group; the rest cycle through g0 to g6, so id 10 gets g3.
std::string GroupOf(int i) { return i % 9 == 8 ? "" : std::string("g") + std::to_string(i % 7); }

TEST(SupplementalIndex, AddedKeyOrdersExistingAndLaterRecords) {
  TempDir dir;
  const std::string path = dir.File("sup.dat");
  FileLayout file_spec(kRecordLength, 1024);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  Model model;
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(c.Insert(MarkedRecord(i, GroupOf(i))), 0);
    model.Write(i, GroupOf(i));
  }
  // The key is built over 300 stored records and must put duplicates in the order they were
  // inserted, as if it had existed from the start.
  ASSERT_EQ(c.AddIndex(SegmentSpecs({kGroupDup})), 0);
  EXPECT_EQ(c.Walk(1), model.Walk());
  ExpectWhole(c);

  // Later writes keep it up to date: inserts, an update that keeps the
  // group (the record goes behind its equals), one that changes it, deletes.
  for (int i = 300; i < 340; ++i) {
    ASSERT_EQ(c.Insert(MarkedRecord(i, GroupOf(i)), 1), 0);
    model.Write(i, GroupOf(i));
  }
  struct Change {
    int32_t id;
    std::string group;  // "-" deletes
  };
  // By GroupOf, 3 keeps g3, 10 goes from g3 to g0, 17 had no group and still has none, and 8
  // enters the key for the first time with g1. 20 and 301 are deleted from g6 and g0.
  for (const Change& ch :
       {Change{3, "g3"}, Change{10, "g0"}, Change{17, ""}, Change{20, "-"}, Change{8, "g1"}, Change{301, "-"}}) {
    // Key 0 is a little-endian 4-byte integer, so 301 is sent as 2D 01 00 00. The lookup also sets
    // the current record that Delete or Update then acts on.
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, {static_cast<uint8_t>(ch.id), static_cast<uint8_t>(ch.id >> 8), 0, 0}), 0);
    if (ch.group == "-") {
      ASSERT_EQ(c.Delete(), 0);
      model.rows.erase(ch.id);
    } else {
      ASSERT_EQ(c.Update(MarkedRecord(ch.id, ch.group)), 0);
      model.Write(ch.id, ch.group);
    }
  }
  const std::vector<int32_t> expected = model.Walk();
  EXPECT_EQ(c.Walk(1), expected);
  // Among duplicates an equal lookup must land on the earliest written one, here id 5.
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, Text8("g5")), 0);
  const auto first_g5 =
      std::find_if(expected.begin(), expected.end(), [&](int32_t id) { return model.rows.at(id).group == "g5"; });
  ASSERT_NE(first_g5, expected.end());
  EXPECT_EQ(IdOf(c.got), *first_g5);
  ExpectWhole(c);

  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat16(stat, RM_FILESPEC_KEY_COUNT), 2);
  // Key 0 has a single segment, so key 1's entry is the second one; its flags are at offset 4 and
  // its count of distinct values at offset 6.
  const size_t seg = RM_FILESPEC_SEGMENTS + RM_FILESPEC_SEGMENT_SIZE;
  // The definition did not carry the supplemental flag; adding the key sets it.
  EXPECT_EQ(Stat16(stat, seg + 4), kGroupDup.flags | RM_KEY_SUPPLEMENTAL);
  EXPECT_EQ(Stat32(stat, seg + 6), model.Groups());
  ASSERT_EQ(c.Close(), 0);

  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(c.Walk(1), model.Walk());
  ASSERT_EQ(c.DropIndex(1), 0);
  // Walk reports a failure as one negated status, which cannot be mistaken for an id because the
  // ids here are not negative.
  EXPECT_EQ(c.Walk(1), std::vector<int32_t>{-RM_STATUS_INVALID_KEY_NUMBER});
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat16(stat, RM_FILESPEC_KEY_COUNT), 1);
  EXPECT_EQ(stat.size(), 16u + 16u);
  ExpectWhole(c);
  ASSERT_EQ(c.Insert(MarkedRecord(400, "g1")), 0);
  ASSERT_EQ(c.Close(), 0);
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  // Record 400 was inserted without telling the model, hence the one extra: 338 rows plus 1.
  EXPECT_EQ(report.records, model.rows.size() + 1);
}

TEST(SupplementalIndex, UniqueKeyRefusesValuesThatRepeat) {
  TempDir dir;
  const std::string path = dir.File("unique.dat");
  MakeMarkedFile(path, 120);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  Segment group_unique = {24, 8, kExt, RM_TYPE_STRING};
  // Groups repeat every 7 records, so ids 0 and 7 already collide. The failed build must leave key
  // 0 as the only key.
  EXPECT_EQ(c.AddIndex(SegmentSpecs({group_unique})), RM_STATUS_DUPLICATE_KEY);
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat16(stat, RM_FILESPEC_KEY_COUNT), 1);
  ExpectWhole(c);

  ASSERT_EQ(c.AddIndex(SegmentSpecs({kIdTextUnique})), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, Text8("117")), 0);
  EXPECT_EQ(IdOf(c.got), 117);
  std::vector<int32_t> walk = c.Walk(1);
  ASSERT_EQ(walk.size(), 120u);
  // The zero-padded text sorts by bytes, so 10 and 100 come before 2.
  EXPECT_TRUE(std::is_sorted(walk.begin(), walk.end(),
                             [](int32_t a, int32_t b) { return std::to_string(a) < std::to_string(b); }));
  // Id 500 is new to key 0, so only the text 117 can cause the refusal. The check afterwards would
  // show an entry for 500 left behind in key 0.
  std::vector<uint8_t> twin = MarkedRecord(500, "x");
  std::memcpy(twin.data() + 31, "117\0\0\0\0\0", 8);
  EXPECT_EQ(c.Insert(twin), RM_STATUS_DUPLICATE_KEY);
  ExpectWhole(c);
}

TEST(SupplementalIndex, RefusedDefinitionsLeaveTheFileAsItWas) {
  TempDir dir;
  const std::string path = dir.File("refused.dat");
  FileLayout file_spec(kRecordLength, 1024);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  file_spec.Key({{24, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_SUPPLEMENTAL, RM_TYPE_STRING}});
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(c.Insert(MarkedRecord(i, GroupOf(i))), 0);
  // The segmented flag announces another segment, but the buffer ends here.
  std::vector<uint8_t> open_key = SegmentSpecs({{24, 8, kExt | RM_KEY_SEGMENTED, RM_TYPE_STRING}});
  struct Refusal {
    const char* what;
    std::vector<uint8_t> specs;
    int16_t status;
  };
  // The first entry would cover bytes 60 to 67 of a 64-byte record. In the disagreeing pair only
  // the first segment allows duplicates.
  const Refusal refusals[] = {
      {"outside the record", SegmentSpecs({{60, 8, kExt, RM_TYPE_STRING}}), RM_STATUS_INVALID_KEY_POSITION},
      {"length 0", SegmentSpecs({{24, 0, kExt, RM_TYPE_STRING}}), RM_STATUS_INVALID_KEY_LENGTH},
      {"key left open", open_key, RM_STATUS_DATA_BUFFER_TOO_SHORT},
      {"unknown flag", SegmentSpecs({{24, 8, kExt | 0x0400, RM_TYPE_STRING}}), RM_STATUS_INCONSISTENT_KEY_FLAGS},
      {"flags disagree",
       SegmentSpecs({{24, 4, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}, {28, 4, kExt, RM_TYPE_STRING}}),
       RM_STATUS_INCONSISTENT_KEY_FLAGS},
      {"no collating sequence", SegmentSpecs({{24, 8, kExt | RM_KEY_ALT_COLLATING, RM_TYPE_STRING}}),
       RM_STATUS_INVALID_COLLATING_SEQUENCE},
      {"bad type length", SegmentSpecs({{24, 3, kExt, RM_TYPE_INTEGER}}), RM_STATUS_KEY_TYPE_ERROR},
      {"empty buffer", {}, RM_STATUS_DATA_BUFFER_TOO_SHORT},
  };
  for (const Refusal& r : refusals) {
    EXPECT_EQ(c.AddIndex(r.specs), r.status) << r.what;
  }
  EXPECT_EQ(c.DropIndex(0), RM_STATUS_OPERATION_NOT_ALLOWED);  // a key of the file's creation
  EXPECT_EQ(c.DropIndex(1), RM_STATUS_OPERATION_NOT_ALLOWED);  // created with the flag, not added
  EXPECT_EQ(c.DropIndex(2), RM_STATUS_INVALID_KEY_NUMBER);
  EXPECT_EQ(c.DropIndex(-1), RM_STATUS_INVALID_KEY_NUMBER);
  ASSERT_EQ(RecordManagerCall(RM_OP_BEGIN_TRANSACTION, c.block, nullptr, nullptr, nullptr, 0, 0), 0);
  // This definition is valid and is accepted in other tests, so the open transaction is the reason
  // for the refusal.
  EXPECT_EQ(c.AddIndex(SegmentSpecs({kIdTextUnique})), RM_STATUS_OPERATION_NOT_ALLOWED);
  ASSERT_EQ(RecordManagerCall(RM_OP_END_TRANSACTION, c.block, nullptr, nullptr, nullptr, 0, 0), 0);
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat16(stat, RM_FILESPEC_KEY_COUNT), 2);
  ExpectWhole(c);
  {
    OwnerClient ro;
    ASSERT_EQ(ro.Open(path, "", RM_MODE_READ_ONLY), 0);
    EXPECT_EQ(ro.AddIndex(SegmentSpecs({kIdTextUnique})), RM_STATUS_ACCESS_DENIED);
    // The writer got a different status for this same key above, so the read-only mode is checked
    // before whether the key may be dropped.
    EXPECT_EQ(ro.DropIndex(1), RM_STATUS_ACCESS_DENIED);
  }
  // Up to 24 keys in all.
  for (int k = 2; k < 24; ++k) {
    ASSERT_EQ(c.AddIndex(SegmentSpecs({{static_cast<uint16_t>(1 + k), 2, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}})),
              0)
        << k;
  }
  // The 30 id texts are unique, so only the key count can refuse this one.
  EXPECT_EQ(c.AddIndex(SegmentSpecs({kIdTextUnique})), RM_STATUS_INVALID_KEY_COUNT);
  ExpectWhole(c);
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.Stat(&stat), 0);
  EXPECT_EQ(Stat16(stat, RM_FILESPEC_KEY_COUNT), 24);
  EXPECT_EQ(c.Walk(23).size(), 30u);
}

// Two further clients hold positions, one on the key to be dropped and one on a later key, to show
// what the drop does to each.
TEST(SupplementalIndex, DroppingAKeyMovesTheLaterKeysDown) {
  TempDir dir;
  const std::string path = dir.File("middle.dat");
  MakeMarkedFile(path, 80);
  OwnerClient c, on_dropped, on_later;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.AddIndex(SegmentSpecs({kGroupDup})), 0);      // key 1
  ASSERT_EQ(c.AddIndex(SegmentSpecs({kIdTextUnique})), 0);  // key 2
  // The marker is the same in all records, so the second segment decides and this key walks in id
  // order.
  ASSERT_EQ(c.AddIndex(SegmentSpecs({{5, 19, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING},
                                     {1, 4, kExt | RM_KEY_DUPLICATES, RM_TYPE_INTEGER}})),
            0);  // key 3
  ASSERT_EQ(on_dropped.Open(path), 0);
  ASSERT_EQ(on_dropped.Get(RM_OP_GET_FIRST, 1), 0);
  ASSERT_EQ(on_later.Open(path), 0);
  ASSERT_EQ(on_later.Get(RM_OP_GET_FIRST, 2), 0);
  // Taken before the drop, so the same sequences can be looked for one key number lower.
  const std::vector<int32_t> by_text = c.Walk(2), by_marker = c.Walk(3);

  ASSERT_EQ(c.DropIndex(1), 0);
  EXPECT_EQ(c.Walk(1), by_text);
  EXPECT_EQ(c.Walk(2), by_marker);
  EXPECT_EQ(c.Walk(3), std::vector<int32_t>{-RM_STATUS_INVALID_KEY_NUMBER});
  // A position on the dropped key is gone; one on a later key moved with it.
  EXPECT_EQ(on_dropped.Get(RM_OP_GET_NEXT, 1), RM_STATUS_INVALID_POSITIONING);
  // The client was on the first entry of key 2 and continues under number 1 with the second entry,
  // without positioning again.
  ASSERT_EQ(on_later.Get(RM_OP_GET_NEXT, 1), 0);
  EXPECT_EQ(IdOf(on_later.got), by_text[1]);
  ExpectWhole(c);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, Text8("42")), 0);
  // Only the group changes, and no remaining key covers it; the insert after it adds an entry to
  // all three keys.
  ASSERT_EQ(c.Update(MarkedRecord(42, "moved")), 0);
  ASSERT_EQ(c.Insert(MarkedRecord(90, "new")), 0);
  ExpectWhole(c);
  ASSERT_EQ(on_dropped.Close(), 0);
  ASSERT_EQ(on_later.Close(), 0);
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(c.Walk(1).size(), 81u);
  EXPECT_EQ(c.Walk(2).size(), 81u);
  // Dropping the highest number first leaves key 1 in place for the next drop; after both, only
  // key 0 remains.
  ASSERT_EQ(c.DropIndex(2), 0);
  ASSERT_EQ(c.DropIndex(1), 0);
  EXPECT_EQ(c.DropIndex(1), RM_STATUS_INVALID_KEY_NUMBER);
  ExpectWhole(c);
}

// A key that sorts through an alternate collating sequence brings the
// sequence with it when the file has none.
TEST(SupplementalIndex, KeyBringsItsCollatingSequence) {
  TempDir dir;
  const std::string path = dir.File("acs.dat");
  MakeMarkedFile(path, 0);
  OwnerClient c;
  ASSERT_EQ(c.Open(path), 0);
  const char* groups[] = {"beta", "Alpha", "alpha2", "Gamma", "delta"};
  for (int i = 0; i < 5; ++i) ASSERT_EQ(c.Insert(MarkedRecord(i, groups[i])), 0);
  std::vector<uint8_t> specs = SegmentSpecs({{24, 8, kExt | RM_KEY_ALT_COLLATING | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
  // The sequence follows the segments as 265 bytes: the 0xAC mark, an 8-character name and a
  // 256-byte table, here mapping a to z onto A to Z.
  specs.push_back(0xAC);
  for (char ch : std::string("UPPER   ")) specs.push_back(static_cast<uint8_t>(ch));
  for (int b = 0; b < 256; ++b) specs.push_back(static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b));
  ASSERT_EQ(c.AddIndex(specs), 0);
  // Case is ignored: Alpha, alpha2, beta, delta, Gamma. Plain byte order would put Gamma second,
  // giving 1, 3, 2, 0, 4.
  EXPECT_EQ(c.Walk(1), (std::vector<int32_t>{1, 2, 0, 4, 3}));
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  // A 16-byte header, two 16-byte segments and the sequence, which therefore starts at byte 48.
  ASSERT_EQ(stat.size(), 16u + 32u + 265u);
  EXPECT_EQ(stat[48], 0xAC);
  ExpectWhole(c);
}

}  // namespace
}  // namespace moldar::engine::testing
