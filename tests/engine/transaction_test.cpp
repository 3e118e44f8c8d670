// Transactions over several files: Begin, End and Abort; all or nothing
// after failed writes and syncs, power loss, and a writer killed in the
// middle of End.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {
namespace {

// The block, data and key are fresh zeroed scratch on each call, so nothing links a Begin to its
// End through them: the transaction belongs to the caller, not to a position block, and covers
// whatever files the caller has open.
int16_t Tx(int16_t op) {
  uint8_t block[128] = {}, data[16] = {}, key[16] = {};
  uint16_t len = 0;
  return RecordManagerCall(op, block, data, &len, key, sizeof key, 0);
}

// The id lies in bytes 0 to 3, where NewFile puts the key (position 1, length 4), and the tag in
// bytes 4 to 7. Both are copied in host byte order, and the literal keys such as {1, 0, 0, 0}
// below match that on a little-endian machine.
std::vector<uint8_t> Rec(int32_t id, int32_t tag = 0) {
  std::vector<uint8_t> r(32, 'r');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &tag, 4);
  return r;
}

// A function that returns a value cannot use ASSERT, so a failed create is recorded with EXPECT
// and the path is returned all the same.
std::string NewFile(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  FileLayout s(32, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s), 0);
  return path;
}

// Reads the ids in key order. A file that cannot be opened gives {-1}, an id no test inserts, so
// it cannot pass for an empty file or match an expected set. After a fault or a kill, this is the
// first open of the file and so meets whatever the interrupted End left.
std::set<int32_t> Ids(const std::string& path) {
  std::set<int32_t> ids;
  Client c;
  if (c.Open(path, RM_MODE_READ_ONLY) != 0) return {-1};
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) {
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    ids.insert(id);
  }
  return ids;
}

TEST(EngineTransaction, EndKeepsAbortForgets) {
  TempDir dir;
  const std::string a = NewFile(dir, "a.dat"), b = NewFile(dir, "b.dat");
  EXPECT_EQ(Tx(RM_OP_END_TRANSACTION), RM_STATUS_NO_TRANSACTION);
  EXPECT_EQ(Tx(RM_OP_ABORT_TRANSACTION), RM_STATUS_NO_TRANSACTION);
  {
    Client ca, cb;
    ASSERT_EQ(ca.Open(a), 0);
    ASSERT_EQ(cb.Open(b, RM_MODE_ACCELERATED), 0);
    ASSERT_EQ(ca.Insert(Rec(1)), 0);  // before the transaction: stays
    ASSERT_EQ(Tx(RM_OP_BEGIN_TRANSACTION), 0);
    // The refused second Begin must leave the first transaction running, since the Abort below
    // still answers 0.
    EXPECT_EQ(Tx(RM_OP_BEGIN_TRANSACTION), RM_STATUS_TRANSACTION_ACTIVE);
    ASSERT_EQ(ca.Insert(Rec(2)), 0);
    ASSERT_EQ(cb.Insert(Rec(2)), 0);
    // Delete takes no key and works on the current record, so the Get has to come first.
    ASSERT_EQ(ca.Get(RM_OP_GET_EQUAL, 0, {1, 0, 0, 0}), 0);
    ASSERT_EQ(ca.Delete(), 0);
    // Inside, the changes are seen.
    EXPECT_EQ(ca.Get(RM_OP_GET_EQUAL, 0, {1, 0, 0, 0}), RM_STATUS_KEY_NOT_FOUND);
    ASSERT_EQ(Tx(RM_OP_ABORT_TRANSACTION), 0);
    // Abort undoes both kinds of change in both files: the deleted record 1 is back, and the
    // inserted record 2 is gone from each.
    EXPECT_EQ(ca.Get(RM_OP_GET_EQUAL, 0, {1, 0, 0, 0}), 0);
    EXPECT_EQ(ca.Get(RM_OP_GET_EQUAL, 0, {2, 0, 0, 0}), RM_STATUS_KEY_NOT_FOUND);
    EXPECT_EQ(cb.Get(RM_OP_GET_FIRST, 0), RM_STATUS_END_OF_FILE);
    ASSERT_EQ(Tx(RM_OP_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(ca.Insert(Rec(3)), 0);
    ASSERT_EQ(cb.Insert(Rec(3)), 0);
    ASSERT_EQ(cb.Insert(Rec(4)), 0);
    // A file closed inside the transaction still ends with it.
    ASSERT_EQ(cb.Close(), 0);
    ASSERT_EQ(Tx(RM_OP_END_TRANSACTION), 0);
    EXPECT_EQ(Tx(RM_OP_END_TRANSACTION), RM_STATUS_NO_TRANSACTION);
  }
  // Record 1 went into a before any transaction, 2 was aborted in both, 3 was committed in both,
  // and 4 was inserted into b alone.
  EXPECT_EQ(Ids(a), (std::set<int32_t>{1, 3}));
  EXPECT_EQ(Ids(b), (std::set<int32_t>{3, 4}));
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), a, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), b, &report), 0);
  EXPECT_TRUE(report.Ok()) << report.Summary();
  // No super-journal is left behind.
  for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(e.path().extension(), ".dat") << e.path();
  }
}

TEST(EngineTransaction, StopAbortsTheTransaction) {
  TempDir dir;
  const std::string a = NewFile(dir, "a.dat");
  {
    Client c;
    ASSERT_EQ(c.Open(a), 0);
    ASSERT_EQ(Tx(RM_OP_BEGIN_TRANSACTION), 0);
    ASSERT_EQ(c.Insert(Rec(9)), 0);
    ASSERT_EQ(Tx(RM_OP_STOP), 0);
    EXPECT_EQ(c.Get(RM_OP_GET_FIRST, 0), RM_STATUS_FILE_NOT_OPEN);
    EXPECT_EQ(Tx(RM_OP_END_TRANSACTION), RM_STATUS_NO_TRANSACTION);
  }
  // A failed open would give {-1}, so an empty set also proves that the file can still be opened.
  EXPECT_TRUE(Ids(a).empty());
}

// Runs one transaction through a FaultEnv and then judges the files through the default
// environment. The fault environment is installed in Run, so Fill's writes beforehand are neither
// counted nor made to fail.
class TransactionFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    fault_ = std::make_unique<FaultEnv>(DefaultEnv());
    // The engine is one object for the whole process, so its settings are saved here and put back
    // in TearDown, or later tests would run with these.
    saved_ = Engine::Get().Settings();
    EngineSettings s = saved_;
    s.journal_prefill = 16 * 1024;
    Engine::Get().SetSettings(s);
  }
  void TearDown() override {
    // The engine lets go of its files before the environment is taken away, and both happen before
    // fault_ is destroyed with the fixture, so the engine keeps no pointer to a dead environment.
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
    Engine::Get().SetSettings(saved_);
  }
  // Two files with records 0..9; a transaction adds 100..104 to both.
  // Returns End's status.
  int16_t Run(const std::string& a, const std::string& b, bool crash, uint64_t seed) {
    Engine::Get().SetEnv(fault_.get());
    int16_t end = -1;
    {
      Client ca, cb;
      // A fault can strike while the files are being opened. -2 then means that no transaction
      // began, and Check accepts the old records.
      if (ca.Open(a) != 0 || cb.Open(b) != 0) return -2;
      ExpectOk(Tx(RM_OP_BEGIN_TRANSACTION));
      // The insert statuses are ignored because the armed fault may hit one of them; Check judges
      // by what the files hold afterwards.
      for (int32_t i = 100; i < 105; ++i) {
        ca.Insert(Rec(i));
        cb.Insert(Rec(i));
      }
      end = Tx(RM_OP_END_TRANSACTION);
      if (crash) {
        // Freeze comes straight after End and before the engine abandons its files. The crash
        // itself is simulated once both clients are gone, and the files are read again after that.
        fault_->Freeze();
        Engine::Get().AbandonAll();
      }
    }
    if (crash) fault_->SimulateCrash(0.5, seed);
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
    return end;
  }
  // Not fatal, so Run goes on, but a Begin that fails still fails the test, even with a fault
  // armed.
  static void ExpectOk(int16_t s) { EXPECT_EQ(s, 0); }
  void Fill(const std::string& path) {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    for (int32_t i = 0; i < 10; ++i) ASSERT_EQ(c.Insert(Rec(i)), 0);
  }
  // The two files must agree, which catches a commit that reached just one of them, and must hold
  // either 0 to 9 or those plus 100 to 104. A failed End may leave either state, because the error
  // can come after the point of commit; an End that answered 0 must leave the new one.
  void Check(const std::string& a, const std::string& b, int16_t end, const std::string& what) {
    std::set<int32_t> before, after;
    for (int32_t i = 0; i < 10; ++i) before.insert(i);
    after = before;
    for (int32_t i = 100; i < 105; ++i) after.insert(i);
    std::set<int32_t> ia = Ids(a), ib = Ids(b);
    EXPECT_EQ(ia, ib) << what;
    EXPECT_TRUE(ia == before || ia == after) << what;
    if (end == 0) {
      EXPECT_EQ(ia, after) << what << ": End succeeded";
    }
    for (const std::string& p : {a, b}) {
      IntegrityReport report;
      ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), p, &report), 0) << what;
      EXPECT_TRUE(report.Ok()) << what << ": " << report.Summary();
    }
  }
  TempDir dir_;
  std::unique_ptr<FaultEnv> fault_;
  EngineSettings saved_;
};

TEST_F(TransactionFaults, EveryFailedWriteOrSyncOfEndIsAllOrNothing) {
  // Count the writes and syncs of a run.
  const std::string pa = NewFile(dir_, "pa.dat"), pb = NewFile(dir_, "pb.dat");
  Fill(pa);
  Fill(pb);
  // The count runs from here to the end of Run, so it takes in opening and closing the files as
  // well as End.
  fault_->ResetCounters();
  ASSERT_EQ(Run(pa, pb, false, 0), 0);
  const uint64_t writes = fault_->Writes(), syncs = fault_->Syncs();
  for (int which = 0; which < 2; ++which) {
    // k starts at 1 and reaches the count of the clean run. With 12 writes and 5 syncs, say, there
    // would be 17 runs, each failing a different operation. Fresh files for each keep the damage
    // of one run out of the next.
    for (uint64_t k = 1; k <= (which ? syncs : writes); ++k) {
      const std::string tag = std::to_string(which) + "-" + std::to_string(k);
      const std::string a = NewFile(dir_, "a" + tag + ".dat"), b = NewFile(dir_, "b" + tag + ".dat");
      Fill(a);
      Fill(b);
      fault_->ResetCounters();
      if (which) {
        fault_->FailSyncAt(k);
      } else {
        fault_->FailWriteAt(k);
      }
      const int16_t end = Run(a, b, false, 0);
      Check(a, b, end, (which ? "sync " : "write ") + std::to_string(k));
      // An ASSERT inside Check leaves just Check, so the loop has to stop itself at the first bad
      // k.
      if (HasFailure()) return;
    }
  }
}

TEST_F(TransactionFaults, PowerLossAfterEndKeepsItAll) {
  for (int round = 0; round < 30; ++round) {
    const std::string tag = std::to_string(round);
    const std::string a = NewFile(dir_, "a" + tag + ".dat"), b = NewFile(dir_, "b" + tag + ".dat");
    Fill(a);
    Fill(b);
    // The seed goes from 1000 to 1029, so the rounds can lose different data and a failing one can
    // be repeated.
    const int16_t end = Run(a, b, true, 1000 + round);
    ASSERT_EQ(end, 0);
    Check(a, b, end, "power loss " + tag);
    if (HasFailure()) return;
  }
}

// A child runs transactions over two files; it is killed at a random instant
// after it started End. Each pair must hold the transaction whole or not at all.
TEST(EngineTransactionCrash, KilledDuringEndIsAllOrNothing) {
  TempDir dir;
  const std::string a = NewFile(dir, "a.dat"), b = NewFile(dir, "b.dat");
  const char* scale_env = std::getenv("MOLDAR_ENGINE_TEST_SCALE");
  // With no scale set this is 220 rounds. A scale of 10 gives 22, while 1, or text that is not a
  // number, gives 2 and is raised to 10.
  const int rounds = std::max(10, 220 * (scale_env ? std::max(1, std::atoi(scale_env)) : 100) / 100);
  std::mt19937 rng(21);
  std::set<int32_t> committed;
  int both = 0;
  for (int round = 0; round < rounds; ++round) {
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // Round 0 inserts 1000 to 1007, round 1 inserts 2000 to 2007, and so on, so no id meets one
    // kept from an earlier round.
    const int32_t base = 1000 * (round + 1);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipefd[0]);
      EngineSettings s = Engine::Get().Settings();
      s.journal_prefill = 16 * 1024;
      Engine::Get().SetSettings(s);
      Client ca, cb;
      // The child leaves through _exit, which skips destructors and the test framework's exit
      // work. Each code from 3 to 8 names the step that failed, and the parent prints it.
      if (ca.Open(a) != 0 || cb.Open(b) != 0) _exit(3);
      if (Tx(RM_OP_BEGIN_TRANSACTION) != 0) _exit(4);
      for (int32_t i = 0; i < 8; ++i) {
        if (ca.Insert(Rec(base + i)) != 0 || cb.Insert(Rec(base + i)) != 0) _exit(5);
      }
      // Sent just before End, so the parent's delay starts once the inserts are done.
      uint8_t go = 1;
      if (write(pipefd[1], &go, 1) != 1) _exit(6);
      if (Tx(RM_OP_END_TRANSACTION) != 0) _exit(7);
      go = 2;
      if (write(pipefd[1], &go, 1) != 1) _exit(8);
      // Waits for the kill, so that a child that finished End still dies by signal with its files
      // open.
      pause();
      _exit(0);
    }
    // Without this the parent would hold a write end itself, and the second read would block
    // forever when the child died before sending 2.
    close(pipefd[1]);
    uint8_t go = 0;
    ASSERT_EQ(read(pipefd[0], &go, 1), 1);
    // From 0 to 2999 microseconds; a draw of 1500 becomes 1.5 ms.
    struct timespec pause = {0, static_cast<long>(rng() % 3000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    // The child must be gone before its files are opened here.
    waitpid(pid, &status, 0);
    // A byte already in the pipe outlives its writer. A child killed between End's return and the
    // write counts as not ended, although its transaction stands, which the either-or check below
    // allows.
    bool ended = read(pipefd[0], &go, 1) == 1 && go == 2;
    close(pipefd[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exit " << WEXITSTATUS(status);
    std::set<int32_t> ia = Ids(a), ib = Ids(b);
    ASSERT_EQ(ia, ib) << "round " << round;
    std::set<int32_t> with = committed;
    for (int32_t i = 0; i < 8; ++i) with.insert(base + i);
    ASSERT_TRUE(ia == committed || ia == with) << "round " << round;
    if (ended) {
      ASSERT_EQ(ia, with) << "End returned, round " << round;
    }
    if (ia == with) ++both;
    // What this round left is the starting point of the next, kept or not.
    committed = ia;
    for (const std::string& p : {a, b}) {
      IntegrityReport report;
      ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), p, &report), 0);
      ASSERT_TRUE(report.Ok()) << "round " << round << ": " << report.Summary();
    }
  }
  if (std::getenv("MOLDAR_ENGINE_TEST_VERBOSE")) {
    std::printf("%d rounds, transaction kept %d times\n", rounds, both);
  }
}

}  // namespace
}  // namespace moldar::engine::testing
