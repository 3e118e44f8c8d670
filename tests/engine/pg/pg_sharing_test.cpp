// pg: files shared between processes, each with its own connection:
// committed changes seen by the others, record locks (no wait: 84; wait:
// goes on when the holder lets go; a cycle: 78), exclusive opens, a writer
// killed in the middle of a transaction, and the server restarted while
// files are open.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>

#include "child_process.h"
#include "pg_test_support.h"

namespace moldar::engine::testing {
namespace {

TEST(ServerSharing, EachProcessSeesTheOthersCommittedWrites) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:shared seen", 5);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(Count(mine), 5);
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (Count(c) != 5) return 2;
    for (int32_t i = 5; i < 25; ++i) {
      if (c.Insert(Rec(i)) != 0) return 3;
    }
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(0)) != 0 || c.Delete() != 0) return 4;
    return static_cast<int>(c.Close());
  });
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(Count(mine), 24);
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(0)), RM_STATUS_KEY_NOT_FOUND);
  // A record read before another process changed it is not overwritten.
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(7)), 0);
  child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0 || c.Get(RM_OP_GET_EQUAL, 0, Int4(7)) != 0) return 1;
    return static_cast<int>(c.Update(Rec(7, 70)));
  });
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(mine.Update(Rec(7, 71)), RM_STATUS_RECORD_CHANGED);
  EXPECT_EQ(mine.Delete(), RM_STATUS_RECORD_CHANGED);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(7)), 0);
  EXPECT_EQ(Value(mine.got), 70);
}

TEST(ServerSharing, ExclusiveOpensKeepOthersOut) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:exclusive", 1);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  pid_t child = Spawn([&] {
    Client c;
    return static_cast<int>(c.Open(path, RM_MODE_EXCLUSIVE));
  });
  EXPECT_EQ(Wait(child), RM_STATUS_INCOMPATIBLE_MODE);
  ASSERT_EQ(mine.Close(), 0);
  ASSERT_EQ(mine.Open(path, RM_MODE_EXCLUSIVE), 0);
  Client second;
  EXPECT_EQ(second.Open(path), RM_STATUS_FILE_IN_USE);  // another handle of this process
  child = Spawn([&] {
    Client c;
    return static_cast<int>(c.Open(path));
  });
  EXPECT_EQ(Wait(child), RM_STATUS_FILE_IN_USE);
  // Create may not replace a file another process has open.
  child = Spawn([&] {
    FileLayout s(16, 1024);
    s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
    return static_cast<int>(CreateFile(path, s, RM_CREATE_REPLACE));
  });
  EXPECT_EQ(Wait(child), RM_STATUS_FILE_IN_USE);
  ASSERT_EQ(mine.Close(), 0);
  child = Spawn([&] {
    Client c;
    return static_cast<int>(c.Open(path));
  });
  EXPECT_EQ(Wait(child), 0);
}

TEST(ServerSharing, NoWaitGives84AndWaitGoesOnWhenReleased) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:locks", 10);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(3)), 0);
  Pipe to_parent;
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(3)) != RM_STATUS_RECORD_IN_USE) return 2;
    if (c.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_NOWAIT, 0, Int4(3)) != RM_STATUS_RECORD_IN_USE) return 3;
    if (c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(4)) != 0) return 4;  // another record
    // Without a lock it reads; it may not change what another holds.
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(3)) != 0) return 5;
    if (c.Update(Rec(3, 5)) != RM_STATUS_RECORD_IN_USE) return 6;
    if (c.Delete() != RM_STATUS_RECORD_IN_USE) return 11;
    to_parent.Send(1);
    auto t0 = std::chrono::steady_clock::now();
    if (c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_WAIT, 0, Int4(3)) != 0) return 7;
    if (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(100)) return 8;
    if (Value(c.got) != 42) return 9;  // the holder's update, read under the lock
    if (c.Update(Rec(3, 43)) != 0) return 10;
    return 0;
  });
  ASSERT_EQ(to_parent.Receive(), 1);
  usleep(300 * 1000);
  ASSERT_EQ(mine.Update(Rec(3, 42)), 0);  // lets go of the single-record lock
  ASSERT_EQ(Wait(child), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(3)), 0);
  EXPECT_EQ(Value(mine.got), 43);
}

TEST(ServerSharing, SingleAndMultipleLocksAndUnlock) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:multiple locks", 10);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  uint32_t a1 = 0, a2 = 0;
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_NOWAIT, 0, Int4(1)), 0);
  ASSERT_EQ(mine.Position(&a1), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_NEXT + RM_LOCK_MULTIPLE_WAIT, 0), 0);
  ASSERT_EQ(mine.Position(&a2), 0);
  EXPECT_EQ(mine.Get(RM_OP_GET_NEXT + RM_LOCK_SINGLE_NOWAIT, 0), RM_STATUS_LOCK_TYPES_INCOMPATIBLE);
  auto child_sees = [&](int32_t id) {
    pid_t child = Spawn([&] {
      Client c;
      if (c.Open(path) != 0) return 1;
      return c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(id)) == RM_STATUS_RECORD_IN_USE ? 0 : 2;
    });
    return Wait(child) == 0;
  };
  EXPECT_TRUE(child_sees(1));
  EXPECT_TRUE(child_sees(2));
  EXPECT_EQ(Unlock(mine, -1, a1), 0);
  EXPECT_EQ(Unlock(mine, -1, a1), RM_STATUS_FILE_LOCK_ERROR);
  EXPECT_FALSE(child_sees(1));
  EXPECT_TRUE(child_sees(2));
  EXPECT_EQ(Unlock(mine, -2), 0);
  EXPECT_FALSE(child_sees(2));
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_WAIT, 0, Int4(5)), 0);
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_NOWAIT, 0, Int4(6)), RM_STATUS_LOCK_TYPES_INCOMPATIBLE);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_WAIT, 0, Int4(6)), 0);
  EXPECT_FALSE(child_sees(5));
  EXPECT_TRUE(child_sees(6));
  EXPECT_EQ(Unlock(mine, 0), 0);
  EXPECT_FALSE(child_sees(6));
  // Locks taken in a transaction end with it.
  ASSERT_EQ(Transaction(RM_OP_BEGIN_TRANSACTION), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_WAIT, 0, Int4(7)), 0);
  EXPECT_TRUE(child_sees(7));
  ASSERT_EQ(Transaction(RM_OP_END_TRANSACTION), 0);
  EXPECT_FALSE(child_sees(7));
  // Closing lets go of everything.
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_WAIT, 0, Int4(8)), 0);
  EXPECT_TRUE(child_sees(8));
  ASSERT_EQ(mine.Close(), 0);
  EXPECT_FALSE(child_sees(8));
}

TEST(ServerSharing, CrossedWaitsAnswer78) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:deadlock", 10);
  Pipe a_ready, b_ready, go_a, go_b;
  auto party = [&](int32_t first, int32_t second, Pipe& ready, Pipe& go) {
    return Spawn([&, first, second] {
      Client c;
      if (c.Open(path) != 0) return 1;
      if (c.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_WAIT, 0, Int4(first)) != 0) return 2;
      ready.Send(1);
      if (go.Receive() != 1) return 3;
      int16_t s = c.Get(RM_OP_GET_EQUAL + RM_LOCK_MULTIPLE_WAIT, 0, Int4(second));
      if (s == RM_STATUS_DEADLOCK) {
        c.Close();  // lets the other one go on
        return 78;
      }
      return s == 0 ? 0 : 4;
    });
  };
  pid_t a = party(1, 2, a_ready, go_a);
  pid_t b = party(2, 1, b_ready, go_b);
  ASSERT_EQ(a_ready.Receive(), 1);
  ASSERT_EQ(b_ready.Receive(), 1);
  auto t0 = std::chrono::steady_clock::now();
  go_a.Send(1);
  go_b.Send(1);
  int ra = Wait(a), rb = Wait(b);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE((ra == 78 && rb == 0) || (ra == 0 && rb == 78)) << ra << " " << rb;
}

TEST(ServerSharing, LockedUpdatesOfFourProcessesLoseNothing) {
  MOLDAR_NEED_PG();
  constexpr int kCounters = 8;
  const std::string path = NewFile("pg:counters", kCounters);
  const char* scale_env = std::getenv("MOLDAR_ENGINE_TEST_SCALE");
  const int updates = std::max(50, 1000 * (scale_env ? std::max(1, std::atoi(scale_env)) : 100) / 100);
  std::vector<pid_t> kids;
  for (int p = 0; p < 4; ++p) {
    kids.push_back(Spawn([&, p] {
      std::mt19937 rng(static_cast<uint32_t>(p + 1));
      Client c;
      if (const int16_t s = c.Open(path); s != 0) return static_cast<int>(s);
      for (int i = 0; i < updates; ++i) {
        const auto id = static_cast<int32_t>(rng() % kCounters);
        int16_t s = c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_WAIT, 0, Int4(id));
        if (s != 0) return static_cast<int>(s);
        s = c.Update(Rec(id, Value(c.got) + 1));
        if (s != 0) return static_cast<int>(s);
      }
      return c.Close() == 0 ? 0 : 250;
    }));
  }
  for (pid_t k : kids) EXPECT_EQ(Wait(k), 0) << "a writer stopped with this status";
  Client c;
  ASSERT_EQ(c.Open(path), 0);
  int64_t sum = 0;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) sum += Value(c.got);
  EXPECT_EQ(sum, 4 * updates);
}

TEST(ServerSharing, ATransactionIsSeenWholeOrNotAtAll) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:transaction", 3);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  Pipe written, ended, checked;
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (Transaction(RM_OP_BEGIN_TRANSACTION) != 0) return 2;
    for (int32_t i = 100; i < 150; ++i) {
      if (c.Insert(Rec(i)) != 0) return 3;
    }
    if (c.Insert(Rec(100)) != RM_STATUS_DUPLICATE_KEY) return 4;  // and the transaction goes on
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(1)) != 0 || c.Update(Rec(1, 11)) != 0) return 5;
    written.Send(1);
    if (checked.Receive() != 1) return 6;
    if (Transaction(RM_OP_END_TRANSACTION) != 0) return 7;
    ended.Send(1);
    return 0;
  });
  ASSERT_EQ(written.Receive(), 1);
  EXPECT_EQ(Count(mine), 3);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
  EXPECT_EQ(Value(mine.got), 0);
  // The record the transaction changed is in use until it ends.
  EXPECT_EQ(mine.Update(Rec(1, 12)), RM_STATUS_RECORD_IN_USE);
  checked.Send(1);
  ASSERT_EQ(ended.Receive(), 1);
  ASSERT_EQ(Wait(child), 0);
  EXPECT_EQ(Count(mine), 53);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
  EXPECT_EQ(Value(mine.got), 11);
  // Abort leaves nothing behind.
  ASSERT_EQ(Transaction(RM_OP_BEGIN_TRANSACTION), 0);
  ASSERT_EQ(mine.Insert(Rec(500)), 0);
  ASSERT_EQ(Transaction(RM_OP_ABORT_TRANSACTION), 0);
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(500)), RM_STATUS_KEY_NOT_FOUND);
  EXPECT_EQ(Count(mine), 53);
}

TEST(ServerSharing, AWriterKilledInATransactionLeavesNothingHalfDone) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:killed writer", 3);
  Pipe written;
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    if (c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_WAIT, 0, Int4(2)) != 0) return 2;
    if (Transaction(RM_OP_BEGIN_TRANSACTION) != 0) return 3;
    for (int32_t i = 100; i < 200; ++i) {
      if (c.Insert(Rec(i)) != 0) return 4;
    }
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(1)) != 0 || c.Update(Rec(1, 99)) != 0) return 5;
    written.Send(1);
    pause();
    return 6;
  });
  ASSERT_EQ(written.Receive(), 1);
  kill(child, SIGKILL);
  EXPECT_EQ(Wait(child), 100 + SIGKILL);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  // The server ends the dead process's session: its transaction and its
  // locks go with it (waited for, as the server notices the death).
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_WAIT, 0, Int4(2)), 0);
  ASSERT_EQ(mine.Update(Rec(2, 22)), 0);
  EXPECT_EQ(Count(mine), 3);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(1)), 0);
  EXPECT_EQ(Value(mine.got), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(1)), 0);
  EXPECT_EQ(mine.Update(Rec(1, 1)), 0);
}

TEST(ServerSharing, TheServerRestartedMidRunLosesNothingCommitted) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:restarted", 20);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(Transaction(RM_OP_BEGIN_TRANSACTION), 0);
  ASSERT_EQ(mine.Insert(Rec(1000)), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(5)), 0);
  ASSERT_TRUE(PgCluster::Get().StopNow());
  // The server is gone: a status, at once, never a hang.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(3)), RM_STATUS_IO_ERROR);
  EXPECT_EQ(mine.Insert(Rec(1001)), RM_STATUS_IO_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  // The transaction went with the server's session.
  EXPECT_EQ(Transaction(RM_OP_END_TRANSACTION), RM_STATUS_NO_TRANSACTION);
  ASSERT_TRUE(PgCluster::Get().Start());
  // The same handle goes on: the connection is made again.
  EXPECT_EQ(Count(mine), 20);
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(1000)), RM_STATUS_KEY_NOT_FOUND);
  ASSERT_EQ(mine.Insert(Rec(1002)), 0);
  // Its record lock went with the old session: another process may take it.
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    return static_cast<int>(c.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(5)));
  });
  EXPECT_EQ(Wait(child), 0);
  EXPECT_EQ(Count(mine), 21);
}

TEST(ServerSharing, ALostConnectionIsAStatusAndTheNextCallConnectsAgain) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:lost connection", 4);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_FIRST, 0), 0);
  int rc = 0;
  PgCluster::Get().Psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'moldar'",
                        &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(mine.Get(RM_OP_GET_NEXT, 0), RM_STATUS_IO_ERROR);
  // The position survives on our side: the walk goes on where it was.
  ASSERT_EQ(mine.Get(RM_OP_GET_NEXT, 0), 0);
  int32_t id;
  std::memcpy(&id, mine.got.data(), 4);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(Count(mine), 4);
}

}  // namespace
}  // namespace moldar::engine::testing

namespace moldar::engine::testing {
namespace {

TEST(ServerSharing, AServerThatStopsAnsweringIsAStatusNotAHang) {
  MOLDAR_NEED_PG();
  const std::string path = NewFile("pg:frozen", 3);
  setenv("MOLDAR_PG_TIMEOUT", "2", 1);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_FIRST, 0), 0);
  // Our session's server process stops answering (as a server on a machine
  // that froze would).
  const std::string pid =
      PgCluster::Get().Psql("SELECT pid FROM pg_stat_activity WHERE application_name = 'moldar' LIMIT 1");
  const int backend = std::atoi(pid.c_str());
  ASSERT_GT(backend, 0) << pid;
  ASSERT_EQ(kill(backend, SIGSTOP), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(2)), RM_STATUS_IO_ERROR);
  const auto waited = std::chrono::steady_clock::now() - t0;
  kill(backend, SIGCONT);
  unsetenv("MOLDAR_PG_TIMEOUT");
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
  EXPECT_LT(waited, std::chrono::seconds(10));
  // The next call has a new session; the file is as it was.
  EXPECT_EQ(mine.Get(RM_OP_GET_EQUAL, 0, Int4(2)), 0);
  EXPECT_EQ(Count(mine), 3);
}

}  // namespace
}  // namespace moldar::engine::testing
