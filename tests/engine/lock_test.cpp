// Record locks between processes: no-wait locks answer 84, waiting locks go
// on when the holder lets go, a wait that would close a cycle answers 78,
// and four processes doing locked updates of shared counters lose none.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "forked_child.h"
#include "lock_cases.h"

namespace moldar::engine::testing {
namespace {

TEST(EngineLocks, NoWaitGives84AndWaitGoesOnWhenReleased) {
  TempDir dir;
  NoWaitGives84AndWaitGoesOnWhenReleased(NewFile(dir.File("l.dat"), 10));
}

// The status detail of a 84 names the record's position and the process
// that holds its lock.
TEST(EngineLocks, ARecordInUseNamesItsPositionAndHolder) {
  TempDir dir;
  const std::string path = NewFile(dir.File("d.dat"), 10);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(3)), 0);
  uint32_t position = 0;
  ASSERT_EQ(mine.Position(&position), 0);
  const std::string expected =
      "record at position " + std::to_string(position) + " is locked by process " + std::to_string(getpid());
  pid_t child = Spawn([&] {
    Client c;
    if (c.Open(path) != 0) return 1;
    char detail[128];
    for (const int bias : {RM_LOCK_SINGLE_NOWAIT, RM_LOCK_MULTIPLE_NOWAIT}) {
      if (c.Get(static_cast<int16_t>(RM_OP_GET_EQUAL + bias), 0, Int4(3)) != RM_STATUS_RECORD_IN_USE) return 2;
      if (RecordManagerStatusDetail(detail, sizeof detail) != 0 || detail != expected) return 3;
    }
    // An update of the record another holds says the same.
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(3)) != 0) return 4;
    if (c.Update(Rec(3, 5)) != RM_STATUS_RECORD_IN_USE) return 5;
    if (RecordManagerStatusDetail(detail, sizeof detail) != 0 || detail != expected) return 6;
    // A call that succeeds leaves no detail.
    if (c.Get(RM_OP_GET_EQUAL, 0, Int4(4)) != 0) return 7;
    if (RecordManagerStatusDetail(detail, sizeof detail) != 0 || detail[0] != '\0') return 8;
    return 0;
  });
  EXPECT_EQ(Wait(child), 0);
}

TEST(EngineLocks, AWaitingReadHandsBackTheRecordAsItGrewWhileItWaited) {
  TempDir dir;
  const std::string path = dir.File("v.dat");
  FileLayout s(16, 1024, RM_FILE_VARIABLE_LENGTH);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  ASSERT_EQ(CreateFile(path, s), 0);
  Client mine;
  ASSERT_EQ(mine.Open(path), 0);
  for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(mine.Insert(Rec(i)), 0);
  for (int16_t bias : {RM_LOCK_SINGLE_WAIT, RM_LOCK_MULTIPLE_WAIT}) {
    SCOPED_TRACE(bias);
    ASSERT_EQ(mine.Get(RM_OP_GET_EQUAL + RM_LOCK_SINGLE_NOWAIT, 0, Int4(3)), 0);
    Pipe to_parent;
    const size_t longer = 16 + 100 + static_cast<size_t>(bias) / 10;
    pid_t child = Spawn([&] {
      Client c;
      if (c.Open(path) != 0) return 1;
      to_parent.Send(1);
      if (c.Get(RM_OP_GET_EQUAL + bias, 0, Int4(3)) != 0) return 2;  // not 22 with the old length
      return c.got.size() == longer && c.got[longer - 1] == 'g' ? 0 : 3;
    });
    ASSERT_EQ(to_parent.Receive(), 1);
    usleep(300 * 1000);
    std::vector<uint8_t> grown = Rec(3);
    grown.resize(longer, 'g');
    ASSERT_EQ(mine.Update(grown), 0);  // lets go of the lock
    EXPECT_EQ(Wait(child), 0);
  }
}

TEST(EngineLocks, SingleAndMultipleLocksAndUnlock) {
  TempDir dir;
  SingleAndMultipleLocksAndUnlock(NewFile(dir.File("m.dat"), 10));
}

TEST(EngineLocks, CrossedWaitsAnswer78) {
  TempDir dir;
  CrossedWaitsAnswer78(NewFile(dir.File("d.dat"), 10), true);
}

TEST(EngineLocks, LockedUpdatesLoseNothing) {
  // On a memory file system when there is one: the point is the locking.
  std::string base = std::getenv("MOLDAR_TEST_TMP") ? std::getenv("MOLDAR_TEST_TMP") : "/tmp";
  if (std::filesystem::is_directory("/dev/shm")) base = "/dev/shm";
  const std::string path = base + "/moldar-engine-counters-" + std::to_string(getpid()) + ".dat";
  constexpr int kCounters = 8;
  const char* scale_env = std::getenv("MOLDAR_ENGINE_TEST_SCALE");
  const int updates = std::max(100, 10000 * (scale_env ? std::max(1, std::atoi(scale_env)) : 100) / 100);
  NewFile(path, kCounters);
  LockedUpdatesLoseNothing(path, kCounters, updates, [](int p) {
    if (p % 2) WriteEveryCommitInBackground();
  });
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace moldar::engine::testing
