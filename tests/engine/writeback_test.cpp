// How a commit writes its pages into the file. Early writeback: a big
// commit hands what it wrote to the disk as it goes, so that the sync after
// it has little left to do; a small commit never does, even when its few
// pages lie far apart in a large file, since that would send the disk the
// pages of every commit before it. Short gaps between changed pages are
// written through with the cached unchanged pages in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

// Rows of 200 bytes on 4 KB pages, keyed by the integer they start with.
int16_t CreateRowFile(const std::string& path) {
  FileLayout layout(200, 4096, 0);
  layout.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  return CreateFile(path, layout);
}

std::vector<uint8_t> Row(int32_t id, char fill) {
  std::vector<uint8_t> r(200, static_cast<uint8_t>(fill));
  std::memcpy(r.data(), &id, 4);
  return r;
}

TEST(EngineWriteback, OnlyCommitsThatWroteMegabytesAskForIt) {
  TempDir dir;
  const std::string path = dir.File("wb.dat");
  ASSERT_EQ(CreateRowFile(path), 0);
  FaultEnv fault(DefaultEnv());
  Engine::Get().SetEnv(&fault);
  constexpr int32_t kRows = 60000;  // about 13 MB of pages
  {
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
    std::vector<int32_t> ids(kRows);
    for (int32_t i = 0; i < kRows; ++i) ids[i] = i * 2;
    std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
    fault.ResetCounters();
    for (int32_t id : ids) ASSERT_EQ(c.Insert(Row(id, 'a')), 0);
    ASSERT_EQ(c.Close(), 0);
    // A bulk load: its new pages go straight into the file, handed to the
    // disk as they go.
    EXPECT_GT(fault.WritebackBytes(), 8u << 20);
  }
  {
    // Durable inserts: the header page, a data page at the end and a leaf
    // anywhere, megabytes apart.
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_NORMAL), 0);
    fault.ResetCounters();
    for (int32_t k = 0; k < 40; ++k) ASSERT_EQ(c.Insert(Row(k * 2999 * 2 + 1, 'b')), 0);
    EXPECT_EQ(fault.WritebackBytes(), 0u);
    // One commit that rewrites every record.
    ASSERT_EQ(c.Call(RM_OP_BEGIN_TRANSACTION), 0);
    int16_t s = c.Get(RM_OP_GET_FIRST, 0);
    for (; s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) {
      std::vector<uint8_t> r = c.got;
      r[100] = 'c';
      ASSERT_EQ(c.Update(r), 0);
    }
    ASSERT_EQ(s, RM_STATUS_END_OF_FILE);
    ASSERT_EQ(c.Call(RM_OP_END_TRANSACTION), 0);
    EXPECT_GT(fault.WritebackBytes(), 8u << 20);
    ASSERT_EQ(c.Close(), 0);
  }
  Engine::Get().SetEnv(nullptr);
}

TEST(EngineWriteback, ShortGapsBetweenChangedPagesAreWrittenThrough) {
  TempDir dir;
  const std::string path = dir.File("gaps.dat");
  ASSERT_EQ(CreateRowFile(path), 0);
  constexpr int32_t kRows = 2000;  // about a hundred data pages
  {
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
    for (int32_t id = 0; id < kRows; ++id) ASSERT_EQ(c.Insert(Row(id, 'a')), 0);
    ASSERT_EQ(c.Close(), 0);
  }
  FaultEnv fault(DefaultEnv());
  Engine::Get().SetEnv(&fault);
  std::vector<bool> changed(kRows, false);
  size_t changed_pages = 0;
  {
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
    // The walk caches every page; then every record on an even data page
    // changes, so that changed pages alternate with unchanged ones.
    std::vector<uint32_t> page_of(kRows);
    int16_t s = c.Get(RM_OP_GET_FIRST, 0);
    for (; s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) {
      int32_t id;
      std::memcpy(&id, c.got.data(), 4);
      ASSERT_EQ(c.Call(RM_OP_GET_POSITION), 0);
      uint32_t address;
      std::memcpy(&address, c.got.data(), 4);
      page_of[id] = address / 4096;
    }
    ASSERT_EQ(s, RM_STATUS_END_OF_FILE);
    ASSERT_EQ(c.Call(RM_OP_BEGIN_TRANSACTION), 0);
    uint32_t last_page = 0;
    for (int32_t id = 0; id < kRows; ++id) {
      if (page_of[id] % 2 != 0) continue;
      std::vector<uint8_t> key(4);
      std::memcpy(key.data(), &id, 4);
      ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, key), 0);
      ASSERT_EQ(c.Update(Row(id, 'u')), 0);
      changed[id] = true;
      if (page_of[id] != last_page) ++changed_pages;
      last_page = page_of[id];
    }
    ASSERT_GT(changed_pages, 30u);
    fault.ResetCounters();
    ASSERT_EQ(c.Call(RM_OP_END_TRANSACTION), 0);
    // The frame, and the pages in a few writes rather than one per page.
    EXPECT_LE(fault.Writes(), 6u) << changed_pages << " changed data pages";
    ASSERT_EQ(c.Close(), 0);
  }
  Engine::Get().SetEnv(nullptr);
  Client c;
  ASSERT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
  int32_t seen = 0;
  int16_t s = c.Get(RM_OP_GET_FIRST, 0);
  for (; s == 0; s = c.Get(RM_OP_GET_NEXT, 0), ++seen) {
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    ASSERT_EQ(id, seen);
    ASSERT_EQ(c.got, Row(id, changed[id] ? 'u' : 'a')) << "record " << id;
  }
  EXPECT_EQ(s, RM_STATUS_END_OF_FILE);
  EXPECT_EQ(seen, kRows);
}

}  // namespace
}  // namespace moldar::engine::testing
