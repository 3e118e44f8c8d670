// A process is killed (SIGKILL) at random instants while it encrypts a file
// with Set Owner or builds a supplemental index; every file left behind
// must open, hold every record, and pass the integrity check. An
// interrupted encryption is finished by the next open for writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "owner_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr char kOwner[] = "crash#1";
constexpr int kRecords = 2500;  // 512-byte pages: several conversion batches

void SmallJournal() {
  EngineSettings s = Engine::Get().Settings();
  s.journal_prefill = 64 * 1024;
  Engine::Get().SetSettings(s);
}

// Runs body in a child process; returns the child's exit status, or -1
// when it was killed after `kill_after` (none: runs to the end).
int RunChild(const std::function<int()>& body, std::chrono::microseconds kill_after, bool kill) {
  pid_t pid = fork();
  if (pid == 0) {
    SmallJournal();
    _exit(body());
  }
  if (kill) {
    struct timespec pause = {static_cast<time_t>(kill_after.count() / 1000000),
                             static_cast<long>(kill_after.count() % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Opens the file as it was left (with the owner once it has one), checks
// it, and returns the number of keys.
void CheckLeftFile(const std::string& path, int round, int* keys, bool* owned) {
  SCOPED_TRACE(::testing::Message() << "after kill " << round);
  OwnerClient c;
  int16_t s = c.Open(path);
  *owned = s == RM_STATUS_INVALID_OWNER;
  if (*owned) s = c.Open(path, kOwner);
  ASSERT_EQ(s, 0);
  IntegrityReport report;
  ASSERT_TRUE(Engine::Get().CheckOpenFile(c.block, &report));
  ASSERT_TRUE(report.Ok()) << report.Summary();
  ASSERT_EQ(report.records, static_cast<uint32_t>(kRecords));
  std::vector<uint8_t> stat;
  ASSERT_EQ(c.Stat(&stat), 0);
  *keys = Stat16(stat, RM_FILESPEC_KEY_COUNT);
  for (int k = 0; k < *keys; ++k) ASSERT_EQ(c.Walk(static_cast<int16_t>(k)).size(), static_cast<size_t>(kRecords));
  for (int id : {0, kRecords / 2, kRecords - 1}) {
    ASSERT_EQ(c.Get(RM_OP_GET_EQUAL, 0, {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0}), 0);
    ASSERT_EQ(c.got, MarkedRecord(id, std::string("g") + std::to_string(id % 7)));
  }
  ASSERT_EQ(c.Close(), 0);
  // Once the owner is set, the open above finished the encryption.
  if (*owned) {
    ASSERT_FALSE(Contains(RawBytes(path), kMarker));
  }
}

// Kills `body` (working on a fresh copy of the template each round) at
// random instants over its measured duration.
void KillRounds(const std::string& name, const std::function<int(const std::string&)>& body, int rounds, uint32_t seed,
                int* completed, int* first_state) {
  TempDir dir;
  const std::string base = dir.File("template.dat");
  MakeMarkedFile(base, kRecords, 512);
  // One uninterrupted run tells how long the operation takes.
  const std::string timing = dir.File("timing.dat");
  std::filesystem::copy_file(base, timing);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunChild([&] { return body(timing); }, {}, false), 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(seed);
  *completed = 0;
  *first_state = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string path = dir.File(name + std::to_string(round) + ".dat");
    std::filesystem::copy_file(base, path);
    // Half the kills fall anywhere, half in the later part where the pages
    // are rewritten (the start is spent starting and opening).
    const int64_t span = took.count() * 11 / 10 + 1;
    const int64_t from = round % 2 == 0 ? 0 : span * 2 / 5;
    const auto at = std::chrono::microseconds(from + static_cast<int64_t>(rng() % (span - from)));
    const int status = RunChild([&] { return body(path); }, at, true);
    ASSERT_TRUE(status == -1 || status == 0) << "child failed with " << status;
    if (status == 0) ++*completed;
    int keys = 0;
    bool owned = false;
    CheckLeftFile(path, round, &keys, &owned);
    if (::testing::Test::HasFatalFailure()) return;
    if (owned || keys == 2) ++*first_state;
    std::filesystem::remove(path);
  }
}

TEST(OwnerCrash, KilledWhileEncryptingLeavesAWholeFile) {
  int completed = 0, changed = 0;
  KillRounds(
      "enc",
      [](const std::string& path) {
        OwnerClient c;
        if (c.Open(path) != 0) return 3;
        return c.SetOwner(kOwner, 2) == 0 ? 0 : 4;
      },
      Kills(50), 21, &completed, &changed);
  if (std::getenv("MOLDAR_ENGINE_TEST_VERBOSE")) {
    std::printf("encryption: %d completed, %d with the owner set\n", completed, changed);
  }
}

TEST(OwnerCrash, KilledWhileBuildingAnIndexLeavesAWholeFile) {
  int completed = 0, changed = 0;
  KillRounds(
      "idx",
      [](const std::string& path) {
        OwnerClient c;
        if (c.Open(path) != 0) return 3;
        const Segment group = {24, 8, kExt | RM_KEY_DUPLICATES, RM_TYPE_STRING};
        return c.AddIndex(SegmentSpecs({group})) == 0 ? 0 : 4;
      },
      Kills(50), 22, &completed, &changed);
  if (std::getenv("MOLDAR_ENGINE_TEST_VERBOSE")) {
    std::printf("index: %d completed, %d with the key\n", completed, changed);
  }
}

}  // namespace
}  // namespace moldar::engine::testing
