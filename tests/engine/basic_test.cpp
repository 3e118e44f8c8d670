// Files, records and positioning through the public call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
