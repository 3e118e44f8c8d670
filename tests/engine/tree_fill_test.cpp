// How full the B+tree leaves stay when duplicates grow at the ends of their
// runs, read off the file's pages (docs/engine.md: page header and leaves),
// and that the order of the key survives the way leaves split.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>

#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kPageSize = 1024;
constexpr size_t kTypeOffset = 12, kKeyOffset = 24, kCountOffset = 26;
constexpr uint8_t kLeafType = 5;

struct LeafFill {
  size_t leaves = 0;
  size_t entries = 0;
};

// Leaves and entries of each key, page by page.
std::map<int, LeafFill> ReadLeaves(const std::string& path) {
  std::map<int, LeafFill> out;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> page(kPageSize);
  while (in.read(reinterpret_cast<char*>(page.data()), kPageSize)) {
    if (page[kTypeOffset] != kLeafType) continue;
    LeafFill& f = out[page[kKeyOffset]];
    ++f.leaves;
    f.entries += page[kCountOffset] | (page[kCountOffset + 1] << 8);
  }
  return out;
}

double Fill(const LeafFill& f, size_t entry_size) {
  const size_t capacity = (kPageSize - 36) / entry_size;
  return static_cast<double>(f.entries) / static_cast<double>(f.leaves * capacity);
}

std::vector<uint8_t> Record(int id, int value) {
  std::vector<uint8_t> r(40, ' ');
  std::memcpy(r.data(), &id, 4);
  const std::string text = "v" + std::to_string(value);
  std::memcpy(r.data() + 4, text.data(), text.size());
  return r;
}

struct FillCase {
  int values;           // distinct values of the duplicate key
  double min_dup_fill;  // its leaves at least this full
};

class TreeFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(TreeFill, LeavesStayFullAndDuplicatesKeepInsertionOrder) {
  const FillCase c = GetParam();
  TempDir dir;
  FileLayout layout(40, kPageSize);
  layout.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  layout.Key({{5, 10, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING}});
  const std::string path = dir.File("fill.dat");
  ASSERT_EQ(CreateFile(path, layout), 0);

  constexpr int kRecords = 20000;
  std::mt19937 rng(7);
  std::vector<int> ids(kRecords);
  std::iota(ids.begin(), ids.end(), -kRecords / 2);
  std::shuffle(ids.begin(), ids.end(), rng);
  std::map<std::string, std::vector<int>> expected;  // value text -> ids in insertion order
  Client client;
  ASSERT_EQ(client.Open(path, RM_MODE_ACCELERATED), 0);
  for (int id : ids) {
    const int value = static_cast<int>(rng() % c.values);
    const std::vector<uint8_t> r = Record(id, value);
    ASSERT_EQ(client.Insert(r), 0);
    expected[std::string(r.begin() + 4, r.begin() + 14)].push_back(id);
  }

  std::map<std::string, std::vector<int>> seen;
  std::string last;
  int16_t s = client.Get(RM_OP_GET_FIRST, 1);
  for (; s == 0; s = client.Get(RM_OP_GET_NEXT, 1)) {
    const std::string value(client.got.begin() + 4, client.got.begin() + 14);
    ASSERT_LE(last, value);
    last = value;
    int id;
    std::memcpy(&id, client.got.data(), 4);
    seen[value].push_back(id);
  }
  ASSERT_EQ(s, RM_STATUS_END_OF_FILE);
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(client.Close(), 0);

  const auto leaves = ReadLeaves(path);
  ASSERT_EQ(leaves.count(0), 1u);
  ASSERT_EQ(leaves.count(1), 1u);
  EXPECT_EQ(leaves.at(0).entries, static_cast<size_t>(kRecords));
  EXPECT_EQ(leaves.at(1).entries, static_cast<size_t>(kRecords));
  EXPECT_GE(Fill(leaves.at(0), 4 + 4), 0.6);  // random unique keys
  EXPECT_GE(Fill(leaves.at(1), 10 + 8 + 4), c.min_dup_fill);
}

INSTANTIATE_TEST_SUITE_P(Runs, TreeFill,
                         ::testing::Values(FillCase{8, 0.9},       // long runs of each value
                                           FillCase{200, 0.65},    // runs of about two leaves
                                           FillCase{5000, 0.6}));  // nearly unique

}  // namespace
}  // namespace moldar::engine::testing
