// The process running out of memory or of threads: every allocation of a
// small workload is failed in turn (this test program replaces the global
// allocation functions to do so), and no thread can be started through
// FaultEnv. Each failure must be a status, never an exception or a crash;
// the file must stay whole and hold exactly the operations that succeeded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <new>
#include <random>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "fault_workload.h"
#include "forked_child.h"

namespace {

// While armed (on the test's thread only), the fail_at-th allocation from
// the arming on fails once.
thread_local bool allocation_armed = false;
thread_local uint64_t allocations = 0;
thread_local uint64_t fail_at = 0;

void* Allocate(size_t n) {
  if (allocation_armed && ++allocations == fail_at) throw std::bad_alloc();
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace moldar::engine::testing {
namespace {

// Counts allocations from 0 and fails the k-th one (k from 1; 0: none)
// made by the engine's calls through ArmedCall while it lives.
class FailAllocation {
 public:
  explicit FailAllocation(uint64_t k) {
    allocations = 0;
    fail_at = k;
  }
  ~FailAllocation() { fail_at = 0; }
  FailAllocation(const FailAllocation&) = delete;
  FailAllocation& operator=(const FailAllocation&) = delete;
  static uint64_t Made() { return allocations; }
};

// One call of the engine with allocations counted (and failed) in it
// alone, not in the test's own bookkeeping.
int16_t ArmedCall(int16_t op, void* block, void* data, uint16_t* length, void* key, uint8_t key_length,
                  int16_t key_number) {
  allocation_armed = true;
  const int16_t s = RecordManagerCall(op, block, data, length, key, key_length, key_number);
  allocation_armed = false;
  return s;
}

// A client whose operations make no allocation of their own.
class ArmedClient : public Client {
 public:
  ArmedClient() {
    data.assign(65535, 0);
    key.assign(255, 0);
  }
  int16_t Write(int16_t op, const std::vector<uint8_t>& r) {
    std::memcpy(data.data(), r.data(), r.size());
    length = static_cast<uint16_t>(r.size());
    return ArmedCall(op, block, data.data(), &length, key.data(), 255, 0);
  }
  int16_t Find(int32_t id) {
    std::memcpy(key.data(), &id, 4);
    length = static_cast<uint16_t>(data.size());
    return ArmedCall(RM_OP_GET_EQUAL, block, data.data(), &length, key.data(), 255, 0);
  }
  int16_t Remove() {
    length = static_cast<uint16_t>(data.size());
    return ArmedCall(RM_OP_DELETE, block, data.data(), &length, key.data(), 255, 0);
  }
  int16_t OpenArmed(const std::string& path, int16_t mode = RM_MODE_NORMAL) {
    std::memcpy(key.data(), path.c_str(), path.size() + 1);
    length = 0;
    const int16_t s = ArmedCall(RM_OP_OPEN, block, nullptr, &length, key.data(), 255, mode);
    open_ = s == 0;
    return s;
  }
};

int16_t Transaction(int16_t op) { return ArmedCall(op, nullptr, nullptr, nullptr, nullptr, 0, 0); }

class ResourceFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Engine::Get().Settings();
    EngineSettings s = saved_;
    s.cache_bytes = 16 * 1024;  // the cache grows and evicts within the workload
    s.journal_prefill = 16 * 1024;
    s.journal_limit = 8 * 1024;  // checkpoints within it too
    Engine::Get().SetSettings(s);
  }
  void TearDown() override {
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
    Engine::Get().SetSettings(saved_);
  }

  std::string NewFile(const std::string& name) { return NewWorkloadFile(dir_, name); }

  TempDir dir_;
  EngineSettings saved_;
};

// A status a workload step may meet without any fault.
bool Expected(int16_t s) { return s == 0 || s == RM_STATUS_KEY_NOT_FOUND || s == RM_STATUS_DUPLICATE_KEY; }

TEST_F(ResourceFaultTest, EveryFailedAllocationIsAStatusAndLeavesTheFileWhole) {
  const std::vector<Step> steps = Workload(5, 24, 12, 300);
  // Normal mode: every step that succeeded is in the file, every step
  // answered 120 is not. In a transaction (four steps each), a step
  // answered 120 ends the transaction, which then leaves nothing behind.
  // Accelerated mode: a step failing half-way forgets the open batch with
  // it, as any failed write does there; the file stays whole.
  enum class Way { kNormal, kTransactions, kAccelerated };
  for (Way way : {Way::kNormal, Way::kTransactions, Way::kAccelerated}) {
    const char* way_name = way == Way::kNormal ? "normal" : way == Way::kTransactions ? "transactions" : "accelerated";
    uint64_t failed = 0;
    for (uint64_t k = 1;; ++k) {
      const std::string what = std::string(way_name) + ", allocation " + std::to_string(k);
      const std::string path = NewFile(std::string(way_name) + "-" + std::to_string(k) + ".dat");
      ArmedClient c;
      ASSERT_EQ(c.Open(path, way == Way::kAccelerated ? RM_MODE_ACCELERATED : RM_MODE_NORMAL), 0) << what;
      State state, pending = state;  // pending: the transaction's view
      FailAllocation fail(k);
      bool in_transaction = false;
      for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (way == Way::kTransactions && i % 4 == 0) {
          // A Begin that finds no memory is tried again, as a caller would.
          int16_t begun = Transaction(RM_OP_BEGIN_TRANSACTION);
          if (begun == RM_STATUS_OUT_OF_MEMORY) begun = Transaction(RM_OP_BEGIN_TRANSACTION);
          ASSERT_EQ(begun, 0) << what;
          in_transaction = true;
          pending = state;
        }
        State& view = in_transaction ? pending : state;
        int16_t st = 0;
        if (s.kind == 0) {
          st = c.Write(RM_OP_INSERT, s.record);
          if (st == 0) view.emplace(s.id, s.record);
        } else {
          st = c.Find(s.id);
          if (st == 0 && s.kind == 1) {
            st = c.Write(RM_OP_UPDATE, s.record);
            if (st == 0) view[s.id] = s.record;
          } else if (st == 0) {
            st = c.Remove();
            if (st == 0) view.erase(s.id);
          }
        }
        ASSERT_TRUE(Expected(st) || st == RM_STATUS_OUT_OF_MEMORY) << what << ", step " << i << ": " << st;
        if (st == RM_STATUS_OUT_OF_MEMORY) ++failed;
        if (way == Way::kTransactions && st == RM_STATUS_OUT_OF_MEMORY && in_transaction) {
          // The transaction is over when the step had changed pages;
          // otherwise it goes on without the step.
          const int16_t end = Transaction(RM_OP_ABORT_TRANSACTION);
          ASSERT_TRUE(end == 0 || end == RM_STATUS_NO_TRANSACTION) << what;
          in_transaction = false;
        }
        if (way == Way::kTransactions && in_transaction && (i % 4 == 3 || i + 1 == steps.size())) {
          // An End answered 120 committed nothing and ended the transaction.
          const int16_t end = Transaction(RM_OP_END_TRANSACTION);
          ASSERT_TRUE(end == 0 || end == RM_STATUS_OUT_OF_MEMORY) << what << ": " << end;
          ASSERT_EQ(Transaction(RM_OP_ABORT_TRANSACTION), RM_STATUS_NO_TRANSACTION) << what;
          in_transaction = false;
          if (end == 0) state = pending;
          failed += end != 0;
        }
      }
      const bool reached = FailAllocation::Made() >= k;
      ASSERT_EQ(c.Close(), 0) << what;
      Engine::Get().AbandonAll();
      ExpectWhole(path, what);
      if (way != Way::kAccelerated) {
        EXPECT_EQ(ReadBack(path), state) << what;
      }
      if (::testing::Test::HasFailure()) return;
      if (!reached) break;  // the workload makes fewer allocations than k
    }
    // The loop really failed allocations inside operations.
    EXPECT_GT(failed, 10u) << way_name;
  }
}

TEST_F(ResourceFaultTest, FailedAllocationsAtOpenAndCreateAreStatuses) {
  const std::string path = NewFile("open.dat");
  {
    Client c;
    ASSERT_EQ(c.Open(path), 0);
    for (int32_t id = 0; id < 40; ++id) {
      std::vector<uint8_t> r(60, 'x');
      std::memcpy(r.data(), &id, 4);
      ASSERT_EQ(c.Insert(r), 0);
    }
  }
  Engine::Get().AbandonAll();
  uint64_t failed = 0;
  for (uint64_t k = 1;; ++k) {
    const std::string what = "allocation " + std::to_string(k);
    ArmedClient c;
    FileLayout file_spec(20, 512);
    file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
    const std::string created_path = dir_.File("new-" + std::to_string(k) + ".dat");
    std::vector<uint8_t> name(created_path.begin(), created_path.end());
    name.push_back(0);
    uint16_t spec_length = static_cast<uint16_t>(file_spec.Bytes().size());
    uint8_t create_block[128] = {};
    int16_t opened = 0, created = 0;
    bool reached = false;
    {
      FailAllocation fail(k);
      opened = c.OpenArmed(path);
      created = ArmedCall(RM_OP_CREATE, create_block, file_spec.Bytes().data(), &spec_length, name.data(),
                          static_cast<uint8_t>(name.size()), RM_CREATE_NO_REPLACE);
      reached = FailAllocation::Made() >= k;
    }
    ASSERT_TRUE(opened == 0 || opened == RM_STATUS_OUT_OF_MEMORY) << what << ": " << opened;
    ASSERT_TRUE(created == 0 || created == RM_STATUS_OUT_OF_MEMORY) << what << ": " << created;
    failed += (opened != 0) + (created != 0);
    if (opened == 0) {
      // The handle works.
      ASSERT_EQ(c.Get(RM_OP_GET_LAST, 0), 0) << what;
      ASSERT_EQ(c.Close(), 0) << what;
    }
    if (created == 0) ExpectWhole(created_path, what);
    if (::testing::Test::HasFailure()) return;
    if (!reached) break;
  }
  EXPECT_GT(failed, 5u);
  Engine::Get().AbandonAll();
  ExpectWhole(path, "after the opens");
  EXPECT_EQ(ReadBack(path).size(), 40u);
}

// Without threads, a commit's pages that a helper would write are written
// on the caller's thread, and the work of the engine's idle thread (ending
// an accelerated batch, writing pages left for later) is done at once, so
// that another process never waits for a batch nobody will end.
TEST_F(ResourceFaultTest, NoThreadToBeHadMeansTheCallerDoesTheWork) {
  FaultEnv fault(DefaultEnv());
  EngineSettings s = Engine::Get().Settings();
  s.cache_bytes = 4 << 20;
  s.journal_limit = 64 << 20;
  s.background_write_bytes = 0;  // every commit would go to a helper thread
  Engine::Get().SetSettings(s);
  for (int16_t mode : {RM_MODE_NORMAL, RM_MODE_ACCELERATED}) {
    const std::string what = mode == RM_MODE_NORMAL ? "normal" : "accelerated";
    const std::string path = NewFile("threads" + std::to_string(-mode) + ".dat");
    Engine::Get().SetEnv(&fault);
    fault.FailThreadStarts(true);
    const uint64_t refused_before = fault.RefusedThreads();
    State state;
    Client c;
    ASSERT_EQ(c.Open(path, mode), 0) << what;
    for (int32_t id = 0; id < 30; ++id) {
      std::vector<uint8_t> r(40 + id, static_cast<uint8_t>('a' + id % 26));
      std::memcpy(r.data(), &id, 4);
      ASSERT_EQ(c.Insert(r), 0) << what << ", record " << id;
      state[id] = r;
    }
    EXPECT_GT(fault.RefusedThreads(), refused_before) << what;
    // Another process writes at once: nothing holds the file for a batch.
    const pid_t child = Spawn([&] {
      Engine::Get().SetEnv(nullptr);
      Client other;
      if (other.Open(path) != 0) return 1;
      std::vector<uint8_t> r(40, 'z');
      const int32_t id = 1000;
      std::memcpy(r.data(), &id, 4);
      const uint64_t start = DefaultEnv()->NowMicros();
      if (other.Insert(r) != 0) return 2;
      // Well below the 10 seconds a writer waits for a holder that asks.
      if (DefaultEnv()->NowMicros() - start > 5'000'000) return 3;
      return other.Close() == 0 ? 0 : 4;
    });
    EXPECT_EQ(Wait(child), 0) << what;
    std::vector<uint8_t> theirs(40, 'z');
    const int32_t id = 1000;
    std::memcpy(theirs.data(), &id, 4);
    state[id] = theirs;
    ASSERT_EQ(c.Close(), 0) << what;
    fault.FailThreadStarts(false);
    Engine::Get().SetEnv(nullptr);
    ExpectWhole(path, what);
    EXPECT_EQ(ReadBack(path), state) << what;
  }
}

}  // namespace
}  // namespace moldar::engine::testing
