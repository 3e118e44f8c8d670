// Several processes on one file: each sees the others' changes without
// reopening, writers take turns, an exclusive open keeps others out, a
// transaction's changes stay unseen until it ends, and a writer killed in
// the middle of a commit is repaired by the next process that needs the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "engine_test_support.h"
#include "forked_child.h"

namespace moldar::engine::testing {
namespace {

std::vector<uint8_t> Rec(int32_t id, int32_t value = 0) {
  std::vector<uint8_t> r(24, 's');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &value, 4);
  return r;
}

int32_t Field(const std::vector<uint8_t>& r, size_t at) {
  int32_t v;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}

std::string NewFile(const TempDir& dir, const char* name) {
  const std::string path = dir.File(name);
  FileLayout s(24, 1024);
  s.Key({{1, 4, kExt | RM_KEY_MODIFIABLE, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s), 0);
  return path;
}

int16_t Tx(int16_t op) {
  uint8_t block[128] = {}, data[8] = {}, key[8] = {};
  uint16_t len = 0;
  return RecordManagerCall(op, block, data, &len, key, sizeof key, 0);
}

TEST(EngineSharing, EachProcessSeesTheOthersChanges) {
  TempDir dir;
  const std::string path = NewFile(dir, "s.dat");
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(mine.Insert(Rec(1)), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_FIRST, 0), 0);  // cached now
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (CountRecords(c) != 1) return 2;
    for (int32_t i = 2; i <= 50; ++i) {
      if (c.Insert(Rec(i)) != 0) return 3;
    }
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(1)) != 0) return 4;
    if (c.Update(Rec(1, 77)) != 0) return 5;
    return c.Close() == 0 ? 0 : 6;
  });
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(CountRecords(mine), 50u);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
  EXPECT_EQ(Field(mine.got, 4), 77);
  std::vector<uint8_t> stat;
  ASSERT_EQ(mine.Stat(&stat), 0);
  EXPECT_EQ(Stat32(stat, 6), 50u);
  // And the other way round, with the child reading while we write.
  ASSERT_EQ(mine.Insert(Rec(51)), 0);
  child = Spawn([&] {
    Client c;
    if (c.Open(path, RM_MODE_READ_ONLY) != 0) return 1;
    return CountRecords(c) == 51 ? 0 : 2;
  });
  EXPECT_EQ(Wait(child), 0);
}

TEST(EngineSharing, WritersTakeTurns) {
  TempDir dir;
  const std::string path = NewFile(dir, "w.dat");
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  std::vector<pid_t> kids;
  for (int p = 0; p < 4; ++p) {
    kids.push_back(Spawn([&, p] {
      Client c;
      if (c.Open(path, p % 2 ? RM_MODE_ACCELERATED : RM_MODE_NORMAL) != 0) return 1;
      for (int32_t i = 0; i < 300; ++i) {
        if (c.Insert(Rec(p * 10000 + i)) != 0) return 2;
        if (i % 50 == 0) {
          if (const int16_t g = c.Get(RM_OP_GET_LAST, 0); g != 0) {
            std::fprintf(stderr, "writer %d: Get Last gave status %d\n", p, g);
            return 3;
          }
        }
      }
      return c.Close() == 0 ? 0 : 4;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(Wait(k), 0);
  EXPECT_EQ(CountRecords(mine), 1200u);
  ASSERT_EQ(mine.Close(), 0);
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  EXPECT_EQ(report.records, 1200u);
}

TEST(EngineSharing, AReaderDoesNotTakeOverFromAWriterThatJustFinished) {
  // The writer's syncs are slow, so a reader sees its commit under way long
  // enough to ask for the writer lock as a dead writer's; the reader's lock
  // requests are slow too, so the writer has finished and let go by the
  // time it gets the lock. Taking over then would write the journal into
  // the file again: a reader must write nothing.
  TempDir dir;
  const std::string path = NewFile(dir, "t.dat");
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    ASSERT_EQ(c.Insert(Rec(1)), 0);
    ASSERT_EQ(c.Close(), 0);
  }
  constexpr int kUpdates = 6;
  pid_t writer = Spawn([&] {
    FaultEnv slow(DefaultEnv());
    slow.SetSyncDelay(20 * 1000);
    Engine::Get().SetEnv(&slow);
    Client c;
    if (c.Open(path) != 0) return 1;
    for (int i = 1; i <= kUpdates; ++i) {
      if (c.Get(RM_OP_GET_EQUAL, 0, Int4(1)) != 0) return 2;
      if (c.Update(Rec(1, i)) != 0) return 3;
      usleep(60 * 1000);
    }
    const int16_t s = c.Close();
    Engine::Get().SetEnv(nullptr);
    return s == 0 ? 0 : 4;
  });
  FaultEnv watched(DefaultEnv());
  Engine::Get().SetEnv(&watched);
  int status = -1;
  {
    Client reader;
    ASSERT_EQ(reader.Open(path), 0);  // writable: it could take the writer lock
    watched.SetLockDelay(30 * 1000);
    watched.ResetCounters();
    int32_t last = 0;
    while (status < 0) {
      ASSERT_EQ(reader.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
      const int32_t value = Field(reader.got, 4);
      EXPECT_GE(value, last);
      last = value;
      int raw = 0;
      if (waitpid(writer, &raw, WNOHANG) == writer) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 100;
    }
    EXPECT_EQ(watched.Writes(), 0u);
    watched.SetLockDelay(0);
    ASSERT_EQ(reader.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
    EXPECT_EQ(Field(reader.got, 4), kUpdates);
    EXPECT_EQ(reader.Close(), 0);
  }
  Engine::Get().SetEnv(nullptr);
  EXPECT_EQ(status, 0);
}

TEST(EngineSharing, AnIdleAcceleratedBatchHandsOverTheFile) {
  TempDir dir;
  const std::string path = NewFile(dir, "a.dat");
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path, RM_MODE_ACCELERATED) != 0) return 1;
    if (c.Insert(Rec(1)) != 0) return 2;
    uint8_t b = 1;
    if (write(ready[1], &b, 1) != 1) return 3;
    // Idle, with the batch pending, until the parent is done.
    if (read(done[0], &b, 1) != 1) return 4;
    return c.Close() == 0 ? 0 : 5;
  });
  uint8_t b = 0;
  ASSERT_EQ(read(ready[0], &b, 1), 1);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(mine.Insert(Rec(2)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  EXPECT_EQ(CountRecords(mine), 2u);  // the batch was committed before the hand-over
  ASSERT_EQ(write(done[1], &b, 1), 1);
  EXPECT_EQ(Wait(child), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

TEST(EngineSharing, ARefusedInsertLeavesTheFileFreeForOthers) {
  TempDir dir;
  const std::string path = NewFile(dir, "r.dat");
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(mine.Insert(Rec(i)), 0);
  ASSERT_EQ(mine.Insert(Rec(150)), RM_STATUS_DUPLICATE_KEY);
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    auto t0 = std::chrono::steady_clock::now();
    if (c.Insert(Rec(1000)) != 0) return 2;
    return std::chrono::steady_clock::now() - t0 < std::chrono::seconds(2) ? 0 : 3;
  });
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(CountRecords(mine), 301u);
}

TEST(EngineSharing, ExclusiveOpenKeepsOthersOut) {
  TempDir dir;
  const std::string path = NewFile(dir, "x.dat");
  {
    Client mine;
    ASSERT_EQ(mine.Open(path, RM_MODE_EXCLUSIVE), 0);
    pid_t child = Spawn([&] {
      Client c;
      int16_t s = c.Open(path);
      return s == RM_STATUS_FILE_IN_USE ? 0 : 1;
    });
    EXPECT_EQ(Wait(child), 0);
  }
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  pid_t child = Spawn([&] {
    Client c;
    int16_t s = c.Open(path, RM_MODE_EXCLUSIVE);
    return s == RM_STATUS_INCOMPATIBLE_MODE ? 0 : 1;
  });
  EXPECT_EQ(Wait(child), 0);
}

TEST(EngineSharing, TransactionIsUnseenUntilItEnds) {
  TempDir dir;
  const std::string path = NewFile(dir, "t.dat");
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(Tx(RM_OP_BEGIN_TRANSACTION), 0);
  for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(mine.Insert(Rec(i)), 0);
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (CountRecords(c) != 0) return 2;
    // The file is held by our transaction: a write is refused, not kept waiting.
    return c.Insert(Rec(99)) == RM_STATUS_FILE_IN_USE ? 0 : 3;
  });
  EXPECT_EQ(Wait(child), 0);
  ASSERT_EQ(Tx(RM_OP_END_TRANSACTION), 0);
  child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (CountRecords(c) != 10) return 2;
    return c.Insert(Rec(99)) == 0 ? 0 : 3;
  });
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(CountRecords(mine), 11u);
}

TEST(EngineSharing, WriterKilledWhileOthersHaveTheFile) {
  TempDir dir;
  const std::string path = NewFile(dir, "k.dat");
  Client mine;
  ASSERT_EQ(mine.Open(path, RM_MODE_READ_ONLY), 0);
  for (int round = 0; round < 30; ++round) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t child = Spawn([&] {
      close(pipefd[0]);
      if (round % 2 == 0) WriteEveryCommitInBackground();
      Client c;
      if (c.Open(path) != 0) return 1;
      for (int32_t i = 0;; ++i) {
        if (c.Insert(Rec(round * 100000 + i)) != 0) return 2;
        uint32_t done = static_cast<uint32_t>(i + 1);
        if (write(pipefd[1], &done, 4) != 4) return 3;
      }
    });
    close(pipefd[1]);
    uint32_t acked = 0, v = 0;
    const uint32_t target = 1 + static_cast<uint32_t>(round % 7);
    while (acked < target && read(pipefd[0], &v, 4) == 4) acked = v;
    usleep(static_cast<useconds_t>((round * 37) % 300));
    kill(child, SIGKILL);
    Wait(child);
    while (read(pipefd[0], &v, 4) == 4) acked = v;
    close(pipefd[0]);
    // We still have the file open; it must read whole, with every
    // acknowledged insert of the round.
    std::set<int32_t> ids;
    for (int16_t s = mine.Get(RM_OP_GET_FIRST, 0); s == 0; s = mine.Get(RM_OP_GET_NEXT, 0))
      ids.insert(Field(mine.got, 0));
    size_t in_round = 0;
    for (int32_t id : ids) in_round += id >= round * 100000 && id < (round + 1) * 100000;
    ASSERT_TRUE(in_round == acked || in_round == acked + 1) << "round " << round << ": " << in_round << " of " << acked;
  }
  ASSERT_EQ(mine.Close(), 0);
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
}

}  // namespace
}  // namespace moldar::engine::testing
