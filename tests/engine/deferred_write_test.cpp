// A writer alone with its file leaves the pages of its commits out of the
// file for a while: the journal holds them, a cache miss reads them from
// there, and they go into the file in one go when many wait, at a
// checkpoint or close, once the writer is idle, or as soon as another
// process wants the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "engine_test_support.h"
#include "forked_child.h"

namespace moldar::engine::testing {
namespace {

std::vector<uint8_t> Rec(int32_t id, char fill) {
  std::vector<uint8_t> r(60, static_cast<uint8_t>(fill));
  std::memcpy(r.data(), &id, 4);
  return r;
}

// 512-byte pages, so that a few hundred records spread over many pages.
std::string NewFile(const TempDir& dir, const char* name) {
  const std::string path = dir.File(name);
  FileLayout layout(60, 512);
  layout.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  layout.Key({{5, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
  EXPECT_EQ(CreateFile(path, layout), 0);
  return path;
}

std::map<int32_t, std::vector<uint8_t>> ReadAll(Client& c) {
  std::map<int32_t, std::vector<uint8_t>> all;
  int16_t s = c.Get(RM_OP_GET_FIRST, 0);
  for (; s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) {
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    all[id] = c.got;
  }
  EXPECT_EQ(s, RM_STATUS_END_OF_FILE);
  return all;
}

class EngineDeferredWrites : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = Engine::Get().Settings(); }
  void TearDown() override {
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
    Engine::Get().SetSettings(saved_);
  }
  void SetCache(size_t bytes) {
    EngineSettings s = saved_;
    s.cache_bytes = bytes;
    Engine::Get().SetSettings(s);
  }
  EngineSettings saved_;
};

TEST_F(EngineDeferredWrites, ADurableOperationWritesOnlyItsFrame) {
  TempDir dir;
  const std::string path = NewFile(dir, "one.dat");
  FaultEnv fault(DefaultEnv());
  Engine::Get().SetEnv(&fault);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  ASSERT_EQ(c.Insert(Rec(0, 'a')), 0);  // creates the journal
  fault.ResetCounters();
  constexpr int kInserts = 200;
  for (int32_t i = 1; i <= kInserts; ++i) ASSERT_EQ(c.Insert(Rec(i * 7919 % 1000, 'a')), 0);
  // One write and one sync per insert: the frame.
  EXPECT_EQ(fault.Writes(), uint64_t{kInserts});
  EXPECT_EQ(fault.Syncs(), uint64_t{kInserts});
  ASSERT_EQ(c.Close(), 0);
  Engine::Get().SetEnv(nullptr);
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  Client r;
  ASSERT_EQ(r.Open(path, RM_MODE_READ_ONLY), 0);
  EXPECT_EQ(ReadAll(r).size(), size_t{kInserts} + 1);
}

// The cache holds 128 pages; the commits leave far more out of the file, so
// that most of them are read back from the journal, and a transaction that
// changed some of them again is forgotten.
TEST_F(EngineDeferredWrites, PagesLeftOutAreReadBackFromTheJournal) {
  SetCache(64 * 1024);
  TempDir dir;
  const std::string path = NewFile(dir, "miss.dat");
  std::map<int32_t, std::vector<uint8_t>> expected;
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  std::vector<int32_t> ids(1500);
  for (int32_t i = 0; i < 1500; ++i) ids[i] = i * 3;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(11));
  for (int32_t id : ids) {
    ASSERT_EQ(c.Insert(Rec(id, static_cast<char>('a' + id % 20))), 0);
    expected[id] = Rec(id, static_cast<char>('a' + id % 20));
  }
  EXPECT_EQ(ReadAll(c), expected);
  IntegrityReport report;
  ASSERT_TRUE(Engine::Get().CheckOpenFile(c.block, &report));
  EXPECT_TRUE(report.Ok()) << report.Summary();

  ASSERT_EQ(c.Call(RM_OP_BEGIN_TRANSACTION), 0);
  for (int32_t id = 0; id < 4500; id += 9) {
    std::vector<uint8_t> key(4);
    std::memcpy(key.data(), &id, 4);
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, key), 0);
    ASSERT_EQ(c.Update(Rec(id, 'z')), 0);
  }
  ASSERT_EQ(c.Insert(Rec(100000, 'n')), 0);
  ASSERT_EQ(c.Call(RM_OP_ABORT_TRANSACTION), 0);
  EXPECT_EQ(ReadAll(c), expected);

  // Updates that move records along key 1, then a close and a fresh look.
  for (int32_t id = 1; id < 4500; id += 30) {
    std::vector<uint8_t> key(4);
    std::memcpy(key.data(), &id, 4);
    if (c.Get(RM_OP_GET_EQUAL, 0, key) != 0) continue;
    ASSERT_EQ(c.Update(Rec(id, 'u')), 0);
    expected[id] = Rec(id, 'u');
  }
  ASSERT_EQ(c.Close(), 0);
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  Client r;
  ASSERT_EQ(r.Open(path, RM_MODE_READ_ONLY), 0);
  EXPECT_EQ(ReadAll(r), expected);
}

TEST_F(EngineDeferredWrites, AnIdleWriterWritesItsPagesSoon) {
  TempDir dir;
  const std::string path = NewFile(dir, "idle.dat");
  FaultEnv fault(DefaultEnv());
  Engine::Get().SetEnv(&fault);
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(c.Insert(Rec(i, 'a')), 0);
  fault.ResetCounters();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (fault.Writes() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GT(fault.Writes(), 0u) << "the pages were still out of the file after 5 seconds";
  ASSERT_EQ(c.Close(), 0);
}

// The writer stays busy, committing again and again; a process that opens
// the file meanwhile, reads it and writes to it gets its turns and sees
// every record, whether the writer leaves its pages for later or writes
// them at once.
TEST_F(EngineDeferredWrites, AProcessThatComesGetsItsTurnsFromABusyWriter) {
  for (size_t deferred_pages : {saved_.deferred_pages, size_t{0}}) {
    SCOPED_TRACE(deferred_pages ? "pages left for later" : "pages written at once");
    EngineSettings settings = saved_;
    settings.deferred_pages = deferred_pages;
    Engine::Get().SetSettings(settings);
    TempDir dir;
    const std::string path = NewFile(dir, "come.dat");
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(c.Insert(Rec(i, 'p')), 0);
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = Spawn([&] {
      uint8_t b = 1;
      if (write(started[1], &b, 1) != 1) return 1;
      Client other;
      if (other.Open(path) != 0) return 2;
      auto all = ReadAll(other);
      for (int32_t i = 0; i < 300; ++i) {
        if (all.count(i) == 0 || all[i] != Rec(i, 'p')) return 3;
      }
      if (other.Insert(Rec(-1, 'c')) != 0) return 4;
      return other.Close() == 0 ? 0 : 5;
    });
    uint8_t b = 0;
    ASSERT_EQ(read(started[0], &b, 1), 1);
    // Keep committing until the other process is done (a writer that takes
    // the file back at once starves it for good).
    const auto t0 = std::chrono::steady_clock::now();
    int32_t next = 300;
    int status = -1;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20)) {
      ASSERT_EQ(c.Insert(Rec(next++, 'p')), 0);
      int ws = 0;
      if (waitpid(child, &ws, WNOHANG) == child) {
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 100 + WTERMSIG(ws);
        break;
      }
    }
    if (status == -1) {
      kill(child, SIGKILL);
      Wait(child);
    }
    ASSERT_EQ(status, 0) << "the other process did not get through while this one wrote";
    auto all = ReadAll(c);
    EXPECT_EQ(all.size(), static_cast<size_t>(next) + 1);
    EXPECT_EQ(all.count(-1), 1u);
    ASSERT_EQ(c.Close(), 0);
    close(started[0]);
    close(started[1]);
  }
}

}  // namespace
}  // namespace moldar::engine::testing
