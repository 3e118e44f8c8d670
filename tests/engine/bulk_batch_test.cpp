// The accelerated mode without a transaction: a batch stays in the cache
// until the cache needs room for the next operation, then commits; the
// cache never grows past its setting, the file stays whole whatever
// instant the writer dies at, and a close puts everything on disk.
// Reading: a miss in a file the cache can hold whole brings the pages
// around it in the same read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "engine/record_file.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kPage = 512;
constexpr uint16_t kLength = 60;

std::vector<uint8_t> Rec(int32_t id, char fill) {
  std::vector<uint8_t> r(kLength, static_cast<uint8_t>(fill));
  std::memcpy(r.data(), &id, 4);
  return r;
}

std::vector<uint8_t> Key(int32_t id) {
  std::vector<uint8_t> k(4);
  std::memcpy(k.data(), &id, 4);
  return k;
}

// Ids in a scattered order, so that every insert lands on another leaf.
std::vector<int32_t> Scattered(int32_t n, uint32_t seed) {
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ids[static_cast<size_t>(i)] = i;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
  return ids;
}

class EngineBulkBatch : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Engine::Get().Settings(); }
  void TearDown() override {
    Engine::Get().AbandonAll();
    Engine::Get().SetSettings(saved_);
  }
  void SetCache(size_t bytes) {
    EngineSettings s = saved_;
    s.cache_bytes = bytes;
    Engine::Get().SetSettings(s);
  }
  std::string NewFile(const char* name) {
    const std::string path = dir_.File(name);
    FileLayout layout(kLength, kPage);
    layout.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
    layout.Key({{5, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
    EXPECT_EQ(CreateFile(path, layout), 0);
    return path;
  }
  std::map<int32_t, std::vector<uint8_t>> ReadAll(const std::string& path) {
    std::map<int32_t, std::vector<uint8_t>> all;
    Client c;
    EXPECT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
    int16_t s = c.Get(RM_OP_GET_FIRST, 0);
    for (; s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) {
      int32_t id;
      std::memcpy(&id, c.got.data(), 4);
      all[id] = c.got;
    }
    EXPECT_EQ(s, RM_STATUS_END_OF_FILE);
    EXPECT_EQ(c.Close(), 0);
    return all;
  }
  void ExpectWhole(const std::string& path) {
    IntegrityReport report;
    ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
    EXPECT_TRUE(report.Ok()) << report.Summary();
  }

  EngineSettings saved_;
  TempDir dir_;
};

// A load far larger than a cache of 128 pages, then updates that move
// every record along key 1, and deletes: the cache never makes more frames
// than its setting, a batch commits only once most of the cache holds its
// changes (never after each few operations), and the close leaves every
// change in the file.
TEST_F(EngineBulkBatch, ABatchCommitsWhenTheCacheNeedsRoomAndStaysWithinIt) {
  SetCache(128 * kPage);
  const std::string path = NewFile("bulk.dat");
  Client c;
  ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
  std::shared_ptr<RecordFile> file = Engine::Get().FileOf(c.block);
  ASSERT_TRUE(file);
  const size_t capacity = file->GetPager().Capacity();
  ASSERT_EQ(capacity, 128u);
  std::map<int32_t, std::vector<uint8_t>> expected;
  size_t commits = 0;
  auto step = [&](const char* what, int32_t id, const std::function<int16_t()>& op) {
    const uint64_t before = file->Header().commit_number;
    const size_t changed = file->GetPager().DirtyCount();
    ASSERT_EQ(op(), 0) << what << " " << id;
    EXPECT_LE(file->GetPager().FramesMade(), capacity) << what << " " << id;
    if (file->Header().commit_number != before) {
      ++commits;
      EXPECT_GE(changed, capacity / 2) << what << " " << id << ": a batch of " << changed << " pages committed";
    }
  };
  for (int32_t id : Scattered(4000, 5)) {
    step("insert", id, [&] { return c.Insert(Rec(id, 'a')); });
    expected[id] = Rec(id, 'a');
  }
  for (int32_t id : Scattered(4000, 6)) {
    if (id % 3 == 0) continue;
    step("update", id, [&] {
      const int16_t s = c.Get(RM_OP_GET_EQUAL, 0, Key(id));
      return s != 0 ? s : c.Update(Rec(id, static_cast<char>('b' + id % 7)));
    });
    expected[id] = Rec(id, static_cast<char>('b' + id % 7));
  }
  for (int32_t id = 0; id < 4000; id += 3) {
    step("delete", id, [&] {
      const int16_t s = c.Get(RM_OP_GET_EQUAL, 0, Key(id));
      return s != 0 ? s : c.Delete();
    });
    expected.erase(id);
  }
  EXPECT_GT(commits, 10u) << "the cache never needed room: the test file is too small";
  file.reset();
  ASSERT_EQ(c.Close(), 0);
  ExpectWhole(path);
  EXPECT_EQ(ReadAll(path), expected);
}

// The same load in a child killed at random instants, its batches
// committed under memory pressure: after each kill the file opens, passes
// the integrity check and holds a prefix of the inserts the child made
// (the records of the batch in the cache are lost together, never in
// part).
TEST_F(EngineBulkBatch, AWriterKilledAmidBatchesLeavesAWholePrefix) {
  SetCache(128 * kPage);
  const std::string path = NewFile("killed.dat");
  std::mt19937 rng(17);
  int32_t kept = 0;  // records the file held after the last kill
  for (int round = 0; round < 12; ++round) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(acks[0]);
      Client w;
      if (w.Open(path, RM_MODE_ACCELERATED) != 0) _exit(3);
      for (int32_t i = kept; i < kept + 3000; ++i) {
        if (w.Insert(Rec(i * 7919 % 1000003, static_cast<char>('a' + i % 26))) != 0) _exit(4);
        if (write(acks[1], &i, 4) != 4) _exit(5);
      }
      _exit(w.Close() == 0 ? 0 : 6);
    }
    close(acks[1]);
    const int32_t target = kept + static_cast<int32_t>(rng() % 2500);
    int32_t acked = kept - 1, v = 0;
    while (acked < target && read(acks[0], &v, 4) == 4) acked = v;
    struct timespec pause = {0, static_cast<long>(rng() % 300) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(acks[0], &v, 4) == 4) acked = v;
    close(acks[0]);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << WEXITSTATUS(status);
    ExpectWhole(path);
    const auto all = ReadAll(path);
    const int32_t held = static_cast<int32_t>(all.size());
    ASSERT_GE(held, kept) << "round " << round << ": committed records were lost";
    ASSERT_LE(held, acked + 2) << "round " << round;
    for (int32_t i = 0; i < held; ++i) {
      const int32_t id = i * 7919 % 1000003;
      const auto it = all.find(id);
      ASSERT_NE(it, all.end()) << "round " << round << ": record " << i << " of a prefix of " << held << " is missing";
      EXPECT_EQ(it->second, Rec(id, static_cast<char>('a' + i % 26)));
    }
    kept = held;
  }
  EXPECT_GT(kept, 3000) << "no batch was ever committed before a kill";
}

// A file of a few hundred pages, opened with a cache that can hold it
// whole: looking every record up in random order reads far fewer times
// than it meets pages, and finds every record (a damaged page among the
// neighbours read along: Damage.DataPageGivesStatus2ForItsRecordsOnly).
// Read from the file itself, as when the file cannot be mapped (a view
// has no calls to save).
TEST_F(EngineBulkBatch, AMissInASmallFileReadsItsNeighboursWithIt) {
  FaultEnv no_views(DefaultEnv());
  no_views.FailMaps(true);
  Engine::Get().SetEnv(&no_views);
  const std::string path = NewFile("small.dat");
  constexpr int32_t kRecords = 3000;
  {
    Client c;
    ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
    for (int32_t id : Scattered(kRecords, 8)) ASSERT_EQ(c.Insert(Rec(id, 'q')), 0);
    ASSERT_EQ(c.Close(), 0);
  }
  Client c;
  ASSERT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
  std::shared_ptr<RecordFile> file = Engine::Get().FileOf(c.block);
  ASSERT_TRUE(file);
  const uint64_t reads_before = file->GetPager().Reads();
  for (int32_t id : Scattered(kRecords, 9)) {
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, Key(id)), 0) << id;
    EXPECT_EQ(c.got, Rec(id, 'q'));
  }
  const uint64_t reads = file->GetPager().Reads() - reads_before;
  const size_t pages = file->GetPager().FramesMade();
  EXPECT_GT(pages, 200u);
  EXPECT_LT(reads * 4, pages) << reads << " reads for " << pages << " pages";
  file.reset();
  ASSERT_EQ(c.Close(), 0);
  Engine::Get().SetEnv(nullptr);
}

// Check File with key number 2 tells a caller that commits in steps how
// full the cache is: the pages changed for the open batch or transaction
// (none once it committed) and the cache's size in pages.
TEST_F(EngineBulkBatch, CheckFileTellsTheChangedPagesAndTheCacheSize) {
  SetCache(128 * kPage);
  const std::string path = NewFile("told.dat");
  Client c;
  ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
  std::shared_ptr<RecordFile> file = Engine::Get().FileOf(c.block);
  ASSERT_TRUE(file);
  auto told = [&](uint32_t* changed, uint32_t* cache) {
    uint8_t data[RM_CHECK_CACHE_END + 4];
    uint8_t key[16] = {};
    uint16_t len = sizeof data;
    const int16_t s = RecordManagerCall(RM_OP_CHECK_FILE, c.block, data, &len, key, sizeof key, 2);
    EXPECT_EQ(len, RM_CHECK_CACHE_END);
    std::memcpy(changed, data + RM_CHECK_CHANGED_PAGES, 4);
    std::memcpy(cache, data + RM_CHECK_CACHE_PAGES, 4);
    uint32_t records;
    std::memcpy(&records, data + RM_CHECK_RECORDS, 4);
    EXPECT_EQ(records, file->Header().record_count);
    return s;
  };
  uint32_t changed = 1, cache = 0;
  ASSERT_EQ(told(&changed, &cache), 0);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(cache, 128u);
  uint8_t small[RM_CHECK_CACHE_END - 1];
  uint8_t key[16] = {};
  uint16_t len = sizeof small;
  EXPECT_EQ(RecordManagerCall(RM_OP_CHECK_FILE, c.block, small, &len, key, sizeof key, 2),
            RM_STATUS_DATA_BUFFER_TOO_SHORT);

  auto transaction = [](int16_t op) {
    uint8_t block[128] = {}, data[16] = {}, no_key[16] = {};
    uint16_t zero = 0;
    return RecordManagerCall(op, block, data, &zero, no_key, sizeof no_key, 0);
  };
  ASSERT_EQ(transaction(RM_OP_BEGIN_TRANSACTION), 0);
  uint32_t last = 0;
  for (int32_t id : Scattered(600, 11)) {
    ASSERT_EQ(c.Insert(Rec(id, 'a')), 0);
    ASSERT_EQ(told(&changed, &cache), 0);
    EXPECT_EQ(changed, file->GetPager().DirtyCount());
    EXPECT_GE(changed, last) << "a transaction only gathers changes";
    last = changed;
  }
  EXPECT_GT(last, 64u);
  ASSERT_EQ(transaction(RM_OP_END_TRANSACTION), 0);
  ASSERT_EQ(told(&changed, &cache), 0);
  EXPECT_EQ(changed, 0u) << "committed";
  ASSERT_EQ(c.Insert(Rec(5000, 'b')), 0);
  ASSERT_EQ(told(&changed, &cache), 0);
  EXPECT_GT(changed, 0u) << "the accelerated batch holds the insert";
  file.reset();
  ASSERT_EQ(c.Close(), 0);
  EXPECT_EQ(ReadAll(path).size(), 601u);
}

}  // namespace
}  // namespace moldar::engine::testing
