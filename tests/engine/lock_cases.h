// Record locks between processes, as every storage must keep them: the
// small file of 16-byte records the lock tests share, a pipe between a
// test and its children, transactions, and the lock cases run on a local
// file and on a pg: file alike (each takes the file's name, made by
// NewFile with ten records).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "forked_child.h"

namespace moldar::engine::testing {

// Record: id (key 0, unique integer), value, 8 bytes of text.
inline std::vector<uint8_t> Rec(int32_t id, int32_t value = 0) {
  std::vector<uint8_t> r(16, 'l');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &value, 4);
  return r;
}
inline int32_t Value(const std::vector<uint8_t>& r) {
  int32_t v;
  std::memcpy(&v, r.data() + 4, 4);
  return v;
}

// A new file with records 0 .. records-1.
inline std::string NewFile(const std::string& path, int records) {
  FileLayout s(16, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s, RM_CREATE_REPLACE), 0);
  Client c;
  EXPECT_EQ(c.Open(path), 0);
  for (int32_t i = 0; i < records; ++i) EXPECT_EQ(c.Insert(Rec(i)), 0);
  return path;
}

// Records along key 0.
inline int Count(Client& c) {
  int n = 0;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) ++n;
  return n;
}

inline int16_t Unlock(Client& c, int16_t key_number, uint32_t address = 0) {
  uint8_t data[4];
  std::memcpy(data, &address, 4);
  uint16_t len = 4;
  return RecordManagerCall(RM_OP_UNLOCK, c.block, data, &len, nullptr, 0, key_number);
}

inline int16_t Transaction(int16_t op) {
  uint8_t block[128] = {}, data[8] = {};
  uint16_t len = 0;
  return RecordManagerCall(op, block, data, &len, data, 8, 0);
}

// Signals between the test and its child through a pipe.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void Send(uint8_t b) { EXPECT_EQ(write(fd[1], &b, 1), 1); }
  uint8_t Receive() {
    uint8_t b = 0;
    return read(fd[0], &b, 1) == 1 ? b : 0;
  }
  int fd[2];
};

// No-wait locks answer 84; a waiting lock goes on when the holder lets go
// and reads the record as the holder left it.
inline void NoWaitGives84AndWaitGoesOnWhenReleased(const std::string& path) {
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
    // Now wait for it: the parent lets go after a while.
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

// Multiple locks add up and go one by one or all at once; a single lock
// lets go of the one before; the two kinds do not mix; locks taken in a
// transaction end with it; Close lets go of everything.
inline void SingleAndMultipleLocksAndUnlock(const std::string& path) {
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
  // Single locks: a second one lets go of the first; Unlock lets go of it.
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

// Two processes each holding a record and waiting for the other's: a wait
// that would close the cycle answers 78, soon. both_may_answer: the
// storage may answer 78 to both (the local engine may find the cycle from
// either side at once); otherwise exactly one answers it.
inline void CrossedWaitsAnswer78(const std::string& path, bool both_may_answer) {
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
  EXPECT_TRUE((ra == 78 && rb == 0) || (ra == 0 && rb == 78) || (both_may_answer && ra == 78 && rb == 78))
      << ra << " " << rb;
}

// Four processes add one to random counters under waiting single locks,
// `updates` times each (before_each runs first in each process): the sum
// of the counters is every update.
template <typename BeforeEach>
void LockedUpdatesLoseNothing(const std::string& path, int counters, int updates, BeforeEach before_each) {
  std::vector<pid_t> kids;
  for (int p = 0; p < 4; ++p) {
    kids.push_back(Spawn([&, p] {
      std::mt19937 rng(static_cast<uint32_t>(p + 1));
      before_each(p);
      Client c;
      if (const int16_t s = c.Open(path); s != 0) return static_cast<int>(s);
      for (int i = 0; i < updates; ++i) {
        const auto id = static_cast<int32_t>(rng() % static_cast<uint32_t>(counters));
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

}  // namespace moldar::engine::testing
