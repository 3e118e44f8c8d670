// A writer process is killed with SIGKILL at random instants while it
// inserts, updates and deletes; after every kill the reopened file must
// hold exactly the operations the writer had completed (the one in flight
// may or may not be there) and pass the integrity check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <random>

#include "engine/engine.h"
#include "engine/integrity.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

constexpr uint16_t kFixed = 24;

struct Op {
  enum Kind { kInsert, kUpdate, kDelete } kind;
  int32_t id;
  std::vector<uint8_t> record;
};

using State = std::map<int32_t, std::vector<uint8_t>>;

std::vector<uint8_t> MakeRecord(std::mt19937& rng, int32_t id) {
  std::vector<uint8_t> r(kFixed + rng() % 200, 0);
  std::memcpy(r.data(), &id, 4);
  for (int i = 0; i < 8; ++i) r[4 + i] = static_cast<uint8_t>('a' + rng() % 3);
  for (size_t i = 12; i < r.size(); ++i) r[i] = static_cast<uint8_t>(rng());
  return r;
}

std::vector<Op> Ops(uint32_t seed, int n) {
  std::mt19937 rng(seed);
  std::vector<Op> ops;
  for (int i = 0; i < n; ++i) {
    Op op;
    const int k = static_cast<int>(rng() % 10);
    op.kind = k < 5 ? Op::kInsert : k < 8 ? Op::kUpdate : Op::kDelete;
    op.id = static_cast<int32_t>(rng() % 300);
    op.record = MakeRecord(rng, op.id);
    ops.push_back(op);
  }
  return ops;
}

void Apply(const Op& op, State* s) {
  switch (op.kind) {
    case Op::kInsert:
      s->emplace(op.id, op.record);  // a duplicate id is refused
      break;
    case Op::kUpdate: {
      auto it = s->find(op.id);
      if (it != s->end()) it->second = op.record;
      break;
    }
    case Op::kDelete:
      s->erase(op.id);
      break;
  }
}

// Runs in the child: performs the operations and reports each one done.
// variant % 2 == 1: the journal is checkpointed before nearly every frame,
// so that kills land in checkpoints too. variant / 2: how commits write
// their pages into the file, so that kills land amid each way: 0 left for
// later (a writer alone, as here, does that), 1 from the helper thread while
// the writer goes on, 2 at once.
[[noreturn]] void Writer(const std::string& path, const std::vector<Op>& ops, int16_t mode, int fd, int variant) {
  EngineSettings settings = Engine::Get().Settings();
  settings.journal_prefill = 64 * 1024;
  if (variant % 2 == 1) settings.journal_limit = 2048;
  if (variant / 2 == 1) settings.background_write_bytes = 0;
  if (variant / 2 == 2) settings.deferred_pages = 0;
  if (mode == RM_MODE_ACCELERATED) settings.cache_bytes = 64 * 1024;  // small batches: they commit often
  Engine::Get().SetSettings(settings);
  Client c;
  if (c.Open(path, mode) != 0) _exit(3);
  for (uint32_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    std::vector<uint8_t> key(4);
    std::memcpy(key.data(), &op.id, 4);
    int16_t s = 0;
    if (op.kind == Op::kInsert) {
      s = c.Insert(op.record);
      if (s != 0 && s != RM_STATUS_DUPLICATE_KEY) _exit(4);
    } else {
      s = c.Get(RM_OP_GET_EQUAL, 0, key);
      if (s == 0) s = op.kind == Op::kUpdate ? c.Update(op.record) : c.Delete();
      if (s != 0 && s != RM_STATUS_KEY_NOT_FOUND) _exit(5);
    }
    uint32_t done = i + 1;
    if (write(fd, &done, 4) != 4) _exit(6);
  }
  c.Close();
  _exit(0);
}

std::optional<State> ReadBack(const std::string& path) {
  Client c;
  if (c.Open(path, RM_MODE_READ_ONLY) != 0) return {};
  State s;
  int16_t st = c.Get(RM_OP_GET_FIRST, 0);
  while (st == 0) {
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    s[id] = c.got;
    st = c.Get(RM_OP_GET_NEXT, 0);
  }
  if (st != RM_STATUS_END_OF_FILE) return {};
  return s;
}

void RunKills(int16_t mode, int kills, uint32_t seed) {
  TempDir dir;
  const std::string path = dir.File("crash.dat");
  FileLayout file_spec(kFixed, 1024, RM_FILE_VARIABLE_LENGTH);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  file_spec.Key({{5, 8, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
  ASSERT_EQ(CreateFile(path, file_spec), 0);
  std::mt19937 rng(seed);
  State state;
  int in_flight_seen = 0;
  for (int round = 0; round < kills; ++round) {
    const bool fast = mode == RM_MODE_ACCELERATED;
    const std::vector<Op> ops = Ops(seed * 1000 + round, fast ? 400 : 60);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipefd[0]);
      Writer(path, ops, mode, pipefd[1], round % 6);
    }
    close(pipefd[1]);
    // Let it complete a random number of operations, then kill it at a
    // random instant after that.
    const uint32_t target = static_cast<uint32_t>(rng() % (fast ? 300 : 40));
    uint32_t acked = 0, v = 0;
    while (acked < target && read(pipefd[0], &v, 4) == 4) acked = v;
    struct timespec pause = {0, static_cast<long>(rng() % 400) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(pipefd[0], &v, 4) == 4) acked = v;
    close(pipefd[0]);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "writer failed with " << WEXITSTATUS(status);

    std::optional<State> got = ReadBack(path);
    ASSERT_TRUE(got) << "file does not open after kill " << round;
    IntegrityReport report;
    ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0);
    ASSERT_TRUE(report.Ok()) << "after kill " << round << ": " << report.Summary();

    // Which prefix of the operations does the file hold?
    State s = state;
    std::vector<State> prefixes{s};
    for (uint32_t i = 0; i < ops.size(); ++i) {
      Apply(ops[i], &s);
      prefixes.push_back(s);
    }
    std::optional<uint32_t> match;
    if (mode == RM_MODE_ACCELERATED) {
      for (uint32_t j = 0; j <= std::min<size_t>(acked + 1, ops.size()) && !match; ++j) {
        if (prefixes[j] == *got) match = j;
      }
    } else {
      if (prefixes[acked] == *got)
        match = acked;
      else if (acked < ops.size() && prefixes[acked + 1] == *got)
        match = acked + 1;
    }
    ASSERT_TRUE(match) << "after kill " << round << " with " << acked
                       << " operations completed the file holds no matching prefix";
    if (*match == acked + 1) ++in_flight_seen;
    state = prefixes[*match];
  }
  if (std::getenv("MOLDAR_ENGINE_TEST_VERBOSE")) {
    std::printf("%d kills, %zu records at the end, in-flight operation kept %d times\n", kills, state.size(),
                in_flight_seen);
  }
}

TEST(EngineCrash, KilledNormalModeWriterLosesNothingCompleted) { RunKills(RM_MODE_NORMAL, Kills(220), 7); }

TEST(EngineCrash, KilledAcceleratedWriterLeavesAWholeFile) { RunKills(RM_MODE_ACCELERATED, Kills(40), 11); }

}  // namespace
}  // namespace moldar::engine::testing
