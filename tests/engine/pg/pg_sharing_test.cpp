// pg: files shared between processes, each with its own connection:
// committed changes seen by the others, record locks (no wait: 84; wait:
// goes on when the holder lets go; a cycle: 78), exclusive opens, a writer
// killed in the middle of a transaction, and the server restarted while
// files are open.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>

#include "forked_child.h"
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
  NoWaitGives84AndWaitGoesOnWhenReleased(NewFile("pg:locks", 10));
}

TEST(ServerSharing, SingleAndMultipleLocksAndUnlock) {
  MOLDAR_NEED_PG();
  SingleAndMultipleLocksAndUnlock(NewFile("pg:multiple locks", 10));
}

TEST(ServerSharing, CrossedWaitsAnswer78) {
  MOLDAR_NEED_PG();
  CrossedWaitsAnswer78(NewFile("pg:deadlock", 10), false);
}

TEST(ServerSharing, LockedUpdatesOfFourProcessesLoseNothing) {
  MOLDAR_NEED_PG();
  constexpr int kCounters = 8;
  const char* scale_env = std::getenv("MOLDAR_ENGINE_TEST_SCALE");
  const int updates = std::max(50, 1000 * (scale_env ? std::max(1, std::atoi(scale_env)) : 100) / 100);
  LockedUpdatesLoseNothing(NewFile("pg:counters", kCounters), kCounters, updates, [](int) {});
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
