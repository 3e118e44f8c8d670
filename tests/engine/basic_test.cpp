// Files, records and positioning through the public call.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "engine/integrity.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

std::vector<uint8_t> Rec(int id, const std::string& name, size_t length = 40) {
  std::vector<uint8_t> r(length, ' ');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, name.data(), std::min(name.size(), length - 4));
  return r;
}

int IdOf(const std::vector<uint8_t>& r) {
  int id;
  std::memcpy(&id, r.data(), 4);
  return id;
}

// Key 0: unique signed integer at 1; key 1: 10-byte string at 5 with duplicates.
FileLayout TwoKeys(uint16_t page_size = 1024) {
  FileLayout s(40, page_size);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  s.Key({{5, 10, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
  return s;
}

TEST(EngineBasic, CreateInsertReadBackAfterReopen) {
  TempDir dir;
  FileLayout file_spec = TwoKeys();
  const std::string path = dir.File("a.dat");
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(c.Insert(Rec((i * 37) % 500 - 250, "n" + std::to_string(i % 7))), 0) << i;
    ASSERT_EQ(c.Close(), 0);
  }
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_FIRST, 0), 0);
  int expect = -250;
  EXPECT_EQ(IdOf(c.got), expect);
  int n = 1;
  while (c.Get(RM_OP_GET_NEXT, 0) == 0) {
    ++expect;
    ASSERT_EQ(IdOf(c.got), expect);
    ++n;
  }
  EXPECT_EQ(n, 500);
  EXPECT_EQ(c.Get(RM_OP_GET_NEXT, 0), RM_STATUS_END_OF_FILE);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(17)), 0);
  EXPECT_EQ(IdOf(c.got), 17);
  EXPECT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(1000)), RM_STATUS_KEY_NOT_FOUND);
  std::vector<uint8_t> spec_out;
  ASSERT_EQ(c.Stat(&spec_out), 0);
  EXPECT_EQ(Stat32(spec_out, 6), 500u);
  EXPECT_EQ(Stat16(spec_out, 0), 40);
  EXPECT_EQ(Stat16(spec_out, 4), 2);
  EXPECT_EQ(Stat32(spec_out, 16 + 6), 500u);  // distinct values of key 0
  EXPECT_EQ(Stat32(spec_out, 32 + 6), 7u);    // of key 1
}

// The distinct values the file header counts for every segment of a key,
// against the values the records hold, after inserts and after deletes:
// unique and duplicate keys, of one and of two segments (a unique key's
// leading segment is shared by its neighbours, its whole value never).
TEST(EngineBasic, DistinctValuesOfEverySegmentFollowInsertsAndDeletes) {
  struct Case {
    const char* name;
    bool duplicates;
    bool two_segments;
  };
  const Case cases[] = {
      {"unique, one segment", false, false},
      {"unique, two segments", false, true},
      {"duplicates, one segment", true, false},
      {"duplicates, two segments", true, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Key 0: a unique id at 9. Key 1, the one counted: an Integer at 1 and,
    // with two segments, a 4-byte string at 5.
    FileLayout file_spec(40, 1024);
    file_spec.Key({{9, 4, kExt, RM_TYPE_INTEGER}});
    const uint16_t flags = kExt | (tc.duplicates ? RM_KEY_DUPLICATES : 0);
    if (tc.two_segments) {
      file_spec.Key({{1, 4, flags, RM_TYPE_INTEGER}, {5, 4, flags, RM_TYPE_STRING}});
    } else {
      file_spec.Key({{1, 4, flags, RM_TYPE_INTEGER}});
    }
    TempDir dir;
    const std::string path = dir.File("distinct.dat");
    ASSERT_EQ(CreateFile(path, file_spec), 0);
    // Record i: id i; first segment i % 13 (i with one unique segment),
    // second segment a letter from i / 13 (of three only when duplicates
    // are allowed).
    const int count = 300;
    auto first = [&](int i) { return tc.two_segments || tc.duplicates ? i % 13 : i; };
    auto second = [&](int i) { return static_cast<char>('a' + (tc.duplicates ? (i / 13) % 3 : i / 13)); };
    auto record = [&](int i) {
      std::vector<uint8_t> r(40, ' ');
      const int32_t a = first(i);
      std::memcpy(r.data(), &a, 4);
      r[4] = static_cast<uint8_t>(second(i));
      std::memcpy(r.data() + 8, &i, 4);
      return r;
    };
    auto expect_counts = [&](const std::vector<int>& live) {
      std::set<int> firsts;
      std::set<std::pair<int, char>> wholes;
      for (int i : live) {
        firsts.insert(first(i));
        wholes.insert({first(i), second(i)});
      }
      Client c;
      ASSERT_EQ(c.Open(path), 0);
      std::vector<uint8_t> spec_out;
      ASSERT_EQ(c.Stat(&spec_out), 0);
      // Segment specs of 16 bytes each after the file's: key 0, then key 1's.
      EXPECT_EQ(Stat32(spec_out, 32 + 6), firsts.size());
      if (tc.two_segments) {
        EXPECT_EQ(Stat32(spec_out, 48 + 6), wholes.size());
      }
      ASSERT_EQ(c.Close(), 0);
      IntegrityReport report;
      ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
      EXPECT_TRUE(report.Ok()) << report.Summary();
    };
    std::vector<int> live;
    {
      Client c;
      ASSERT_EQ(c.Open(path), 0);
      // In no key order, so that new entries land between neighbours.
      for (int n = 0; n < count; ++n) {
        const int i = (n * 97) % count;
        ASSERT_EQ(c.Insert(record(i)), 0) << i;
        live.push_back(i);
      }
      ASSERT_EQ(c.Close(), 0);
    }
    expect_counts(live);
    {
      Client c;
      ASSERT_EQ(c.Open(path), 0);
      std::vector<int> kept;
      for (int i : live) {
        if (i % 4 != 0 && i >= 40) {
          kept.push_back(i);
          continue;
        }
        ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(i)), 0) << i;
        ASSERT_EQ(c.Delete(), 0) << i;
      }
      live = kept;
      ASSERT_EQ(c.Close(), 0);
    }
    expect_counts(live);
  }
}

// Every search of a key path, over trees of several levels filled in no
// key order, against a sorted model: string keys of 1 to 12 bytes (those of
// at most eight compared as one word, the others byte by byte), unique and
// with duplicates, probes between, below and above the stored values.
TEST(EngineBasic, SearchesOfShortAndLongKeysFindWhatASortedListFinds) {
  using Bytes = std::vector<uint8_t>;
  const int ops[] = {RM_OP_GET_EQUAL, RM_OP_GET_GREATER, RM_OP_GET_GREATER_OR_EQUAL, RM_OP_GET_LESS,
                     RM_OP_GET_LESS_OR_EQUAL};
  for (const uint16_t length : std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
    for (const bool duplicates : {false, true}) {
      SCOPED_TRACE("key of " + std::to_string(length) + " bytes" + (duplicates ? ", duplicates" : ""));
      FileLayout file_spec(32, 512);
      file_spec.Key({{1, length, static_cast<uint16_t>(kExt | (duplicates ? RM_KEY_DUPLICATES : 0)), RM_TYPE_STRING}});
      TempDir dir;
      const std::string path = dir.File("search.dat");
      ASSERT_EQ(CreateFile(path, file_spec), 0);
      std::mt19937 random(static_cast<unsigned>(length * 2 + (duplicates ? 1 : 0)));
      auto some_bytes = [&] {
        Bytes b(length);
        for (uint8_t& c : b) c = static_cast<uint8_t>(random() % 4 == 0 ? random() % 3 : random());
        return b;
      };
      std::set<Bytes> stored;
      const size_t wanted = length == 1 ? 120 : 1500;
      while (stored.size() < wanted) stored.insert(some_bytes());
      std::vector<Bytes> arrival(stored.begin(), stored.end());
      std::shuffle(arrival.begin(), arrival.end(), random);
      Client c;
      ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
      for (int copy = 0; copy < (duplicates ? 2 : 1); ++copy) {
        for (const Bytes& v : arrival) {
          Bytes r(32, ' ');
          std::copy(v.begin(), v.end(), r.begin());
          ASSERT_EQ(c.Insert(r), 0);
        }
      }
      std::vector<Bytes> probes(arrival.begin(), arrival.begin() + static_cast<std::ptrdiff_t>(arrival.size() / 2));
      for (int i = 0; i < 400; ++i) probes.push_back(some_bytes());
      probes.push_back(Bytes(length, 0x00));
      probes.push_back(Bytes(length, 0xFF));
      for (const Bytes& probe : probes) {
        const auto ge = stored.lower_bound(probe);
        const auto gt = stored.upper_bound(probe);
        for (const int op : ops) {
          std::set<Bytes>::const_iterator want = stored.end();
          if (op == RM_OP_GET_EQUAL && ge != stored.end() && *ge == probe) want = ge;
          if (op == RM_OP_GET_GREATER) want = gt;
          if (op == RM_OP_GET_GREATER_OR_EQUAL) want = ge;
          if (op == RM_OP_GET_LESS && ge != stored.begin()) want = std::prev(ge);
          if (op == RM_OP_GET_LESS_OR_EQUAL && gt != stored.begin()) want = std::prev(gt);
          const int16_t status = c.Get(static_cast<int16_t>(op), 0, probe);
          if (want == stored.end()) {
            EXPECT_NE(status, 0) << "op " << op;
            continue;
          }
          ASSERT_EQ(status, 0) << "op " << op;
          ASSERT_GE(c.got.size(), want->size()) << "op " << op;
          EXPECT_EQ(Bytes(c.got.begin(), c.got.begin() + static_cast<std::ptrdiff_t>(want->size())), *want)
              << "op " << op;
        }
      }
      ASSERT_EQ(c.Close(), 0);
    }
  }
}

TEST(EngineBasic, DuplicatesComeBackInInsertionOrderAndUpdateMovesToTheEnd) {
  TempDir dir;
  FileLayout file_spec = TwoKeys();
  const std::string path = dir.File("d.dat");
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(c.Insert(Rec(i, "same")), 0);
  std::vector<int> order;
  std::vector<uint8_t> probe(10, ' ');
  std::memcpy(probe.data(), "same", 4);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, probe), 0);
  do order.push_back(IdOf(c.got));
  while (c.Get(RM_OP_GET_NEXT, 1) == 0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  // Record 2 changes its key to another value and back: it goes last.
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(2)), 0);
  ASSERT_EQ(c.Update(Rec(2, "other")), 0);
  ASSERT_EQ(c.Update(Rec(2, "same")), 0);
  order.clear();
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 1, probe), 0);
  do order.push_back(IdOf(c.got));
  while (c.Get(RM_OP_GET_NEXT, 1) == 0);
  EXPECT_EQ(order, (std::vector<int>{1, 3, 4, 5, 2}));
}

TEST(EngineBasic, CurrencyRules) {
  TempDir dir;
  FileLayout file_spec = TwoKeys();
  const std::string path = dir.File("c.dat");
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  EXPECT_EQ(c.Get(RM_OP_GET_NEXT, 0), RM_STATUS_INVALID_POSITIONING);
  EXPECT_EQ(c.Delete(), RM_STATUS_INVALID_POSITIONING);
  EXPECT_EQ(c.Update(Rec(1, "x")), RM_STATUS_INVALID_POSITIONING);
  for (int i = 1; i <= 10; ++i) ASSERT_EQ(c.Insert(Rec(i, "k" + std::to_string(10 - i))), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(5)), 0);
  EXPECT_EQ(c.Get(RM_OP_GET_NEXT, 1), RM_STATUS_DIFFERENT_KEY_NUMBER);
  ASSERT_EQ(c.Get(RM_OP_GET_NEXT, 0), 0);
  EXPECT_EQ(IdOf(c.got), 6);
  // Delete the current record: next and previous continue around it.
  ASSERT_EQ(c.Delete(), 0);
  EXPECT_EQ(c.Delete(), RM_STATUS_INVALID_POSITIONING);
  ASSERT_EQ(c.Get(RM_OP_GET_NEXT, 0), 0);
  EXPECT_EQ(IdOf(c.got), 7);
  ASSERT_EQ(c.Get(RM_OP_GET_PREVIOUS, 0), 0);
  EXPECT_EQ(IdOf(c.got), 5);
  // Get Direct makes the record current on the key path given.
  uint32_t where = 0;
  ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Int4(3)), 0);
  ASSERT_EQ(c.Position(&where), 0);
  ASSERT_EQ(c.Get(RM_OP_GET_FIRST, 0), 0);
  ASSERT_EQ(c.Direct(where, 1), 0);
  EXPECT_EQ(IdOf(c.got), 3);
  ASSERT_EQ(c.Get(RM_OP_GET_NEXT, 1), 0);  // key 1 of record 3 is "k7": next is "k8" = record 2
  EXPECT_EQ(IdOf(c.got), 2);
  EXPECT_EQ(c.Direct(where + 1), RM_STATUS_INVALID_RECORD_ADDRESS);
  EXPECT_EQ(c.Direct(0), RM_STATUS_INVALID_RECORD_ADDRESS);
  // Steps follow physical order and leave no key path behind.
  ASSERT_EQ(c.Get(RM_OP_STEP_FIRST, 0), 0);
  int steps = 1;
  while (c.Get(RM_OP_STEP_NEXT, 0) == 0) ++steps;
  EXPECT_EQ(steps, 9);
  EXPECT_EQ(c.Get(RM_OP_GET_NEXT, 0), RM_STATUS_INVALID_POSITIONING);
  ASSERT_EQ(c.Get(RM_OP_STEP_LAST, 0), 0);
  steps = 1;
  while (c.Get(RM_OP_STEP_PREVIOUS, 0) == 0) ++steps;
  EXPECT_EQ(steps, 9);
}

TEST(EngineBasic, VerifyAndExclusiveModes) {
  TempDir dir;
  FileLayout file_spec = TwoKeys();
  const std::string path = dir.File("m.dat");
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  {
    Client v;
    ASSERT_EQ(v.Open(path, RM_MODE_VERIFY), 0);  // every page written is read back
    for (int i = 0; i < 50; ++i) ASSERT_EQ(v.Insert(Rec(i, "v")), 0);
    Client other;
    EXPECT_EQ(other.Open(path, RM_MODE_EXCLUSIVE), RM_STATUS_FILE_IN_USE);
  }
  Client x;
  ASSERT_EQ(x.Open(path, RM_MODE_EXCLUSIVE), 0);
  Client other;
  EXPECT_EQ(other.Open(path), RM_STATUS_FILE_IN_USE);
  EXPECT_EQ(other.Open(path, RM_MODE_READ_ONLY), RM_STATUS_FILE_IN_USE);
  ASSERT_EQ(x.Insert(Rec(100, "x")), 0);
  std::vector<uint8_t> stat;
  ASSERT_EQ(x.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 6), 51u);
  ASSERT_EQ(x.Close(), 0);
  EXPECT_EQ(other.Open(path), 0);
}

}  // namespace
}  // namespace moldar::engine::testing
