// I/O faults and power loss, through FaultEnv: every write and every sync
// of a small workload is failed in turn, and crashes drop unsynced sectors;
// the file must stay whole and hold exactly the operations that succeeded.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/engine.h"
#include "engine/fault_env.h"
#include "engine/integrity.h"
#include "fault_workload.h"

namespace moldar::engine::testing {
namespace {

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fault_ = std::make_unique<FaultEnv>(DefaultEnv());
    saved_ = Engine::Get().Settings();
    EngineSettings s = saved_;
    s.cache_bytes = 64 * 1024;
    s.journal_prefill = 16 * 1024;
    Engine::Get().SetSettings(s);
  }
  void TearDown() override {
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
    Engine::Get().SetSettings(saved_);
  }

  static void SetJournalLimit(uint64_t bytes) {
    EngineSettings s = Engine::Get().Settings();
    s.journal_limit = bytes;
    Engine::Get().SetSettings(s);
  }
  // How commits write their pages into the file: left for later (as a
  // writer alone does), every commit from the helper thread, or at once.
  enum class Writes { kLater, kHelper, kAtOnce };
  static const char* Name(Writes w) {
    return w == Writes::kLater ? "later" : w == Writes::kHelper ? "helper" : "at once";
  }
  void SetWrites(Writes w) {
    EngineSettings s = Engine::Get().Settings();
    s.background_write_bytes = w == Writes::kHelper ? 0 : saved_.background_write_bytes;
    s.deferred_pages = w == Writes::kLater ? saved_.deferred_pages : 0;
    Engine::Get().SetSettings(s);
  }

  std::string NewFile(const std::string& name) { return NewWorkloadFile(dir_, name); }

  // Runs the workload through the fault environment; returns what the
  // successful operations leave.
  State Run(const std::string& path, const std::vector<Step>& steps, int16_t mode, bool* closed) {
    Engine::Get().SetEnv(fault_.get());
    State state;
    Client c;
    *closed = false;
    if (c.Open(path, mode) != 0) {
      Engine::Get().SetEnv(nullptr);
      return state;
    }
    for (const Step& s : steps) {
      std::vector<uint8_t> key(4);
      std::memcpy(key.data(), &s.id, 4);
      if (s.kind == 0) {
        if (c.Insert(s.record) == 0) state.emplace(s.id, s.record);
      } else if (c.Get(RM_OP_GET_EQUAL, 0, key) == 0) {
        if (s.kind == 1) {
          if (c.Update(s.record) == 0) state[s.id] = s.record;
        } else if (c.Delete() == 0) {
          state.erase(s.id);
        }
      }
    }
    int16_t close_status = c.Close();
    *closed = close_status == 0;
    if (!*closed) c.Close();  // a second try, the fault being past
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
    return state;
  }

  TempDir dir_;
  std::unique_ptr<FaultEnv> fault_;
  EngineSettings saved_;
};

TEST_F(FaultTest, EveryFailedWriteOrSyncLeavesTheFileWhole) {
  const std::vector<Step> steps = Workload(3, 40);
  // With the small journal limit the journal is checkpointed before nearly
  // every frame, so faults also land in checkpoints.
  for (Writes writes_as : {Writes::kLater, Writes::kHelper, Writes::kAtOnce}) {
    SetWrites(writes_as);
    const std::string variant = std::to_string(static_cast<int>(writes_as)) + "-";
    uint64_t syncs_with_big_journal = 0;
    for (uint64_t journal_limit : {uint64_t{64} << 20, uint64_t{2048}}) {
      SetJournalLimit(journal_limit);
      for (int16_t mode : {RM_MODE_NORMAL, RM_MODE_ACCELERATED}) {
        // Count the writes and syncs of the workload.
        bool closed = false;
        fault_->ResetCounters();
        const std::string probe =
            NewFile("count" + variant + std::to_string(journal_limit) + std::to_string(-mode) + ".dat");
        Run(probe, steps, mode, &closed);
        const uint64_t writes = fault_->Writes(), syncs = fault_->Syncs();
        ASSERT_GT(writes, mode == RM_MODE_NORMAL ? 20u : 3u);
        ASSERT_GT(syncs, 2u);
        // Checkpoints add syncs: the small limit must really bring them to the
        // normal mode's frames (the accelerated workload is one frame).
        if (mode == RM_MODE_NORMAL && journal_limit < 4096) {
          ASSERT_GT(syncs, syncs_with_big_journal);
        } else if (mode == RM_MODE_NORMAL) {
          syncs_with_big_journal = syncs;
        }
        for (int which = 0; which < 2; ++which) {
          const uint64_t n = which == 0 ? writes : syncs;
          for (uint64_t k = 1; k <= n; ++k) {
            const std::string what = std::string(which == 0 ? "write " : "sync ") + std::to_string(k) +
                                     (mode == RM_MODE_NORMAL ? " normal" : " accelerated") + ", journal limit " +
                                     std::to_string(journal_limit) + ", pages written " + Name(writes_as);
            std::string name = "f" + variant;
            name += std::to_string(journal_limit) + "-" + std::to_string(-mode) + std::to_string(which) + "-" +
                    std::to_string(k) + ".dat";
            const std::string path = NewFile(name);
            fault_->ResetCounters();
            if (which == 0) {
              fault_->FailWriteAt(k);
            } else {
              fault_->FailSyncAt(k);
            }
            State expected = Run(path, steps, mode, &closed);
            ExpectWhole(path, what);
            EXPECT_EQ(ReadBack(path), expected) << what;
            if (::testing::Test::HasFailure()) return;
          }
        }
      }
    }
  }
}

// Big accelerated batches write the pages nothing refers to yet straight
// into the file: fail every write and sync of a bulk load, and cut the
// power at random points of it; the file holds a prefix of the records.
TEST_F(FaultTest, BulkLoadStaysWholeThroughFaultsAndPowerLoss) {
  auto load = [&](const std::string& path, int n) {
    Engine::Get().SetEnv(fault_.get());
    Client c;
    if (c.Open(path, RM_MODE_ACCELERATED) == 0) {
      for (int32_t i = 0; i < n; ++i) {
        std::vector<uint8_t> r(20, 'b');
        std::memcpy(r.data(), &i, 4);
        if (c.Insert(r) != 0) break;
      }
      c.Close();
      c.Close();
    }
    Engine::Get().AbandonAll();
    Engine::Get().SetEnv(nullptr);
  };
  auto expect_prefix = [&](const std::string& path, const std::string& what) {
    ExpectWhole(path, what);
    State s = ReadBack(path);
    int32_t expect = 0;
    for (auto& [id, r] : s) ASSERT_EQ(id, expect++) << what << ": not a prefix";
  };
  fault_->ResetCounters();
  load(NewFile("bulk-count.dat"), 2000);
  const uint64_t writes = fault_->Writes(), syncs = fault_->Syncs();
  ASSERT_GT(writes, 20u);
  for (int which = 0; which < 2; ++which) {
    for (uint64_t k = 1; k <= (which ? syncs : writes); ++k) {
      const std::string what = std::string(which ? "bulk sync " : "bulk write ") + std::to_string(k);
      const std::string path = NewFile("bulk" + std::to_string(which) + "-" + std::to_string(k) + ".dat");
      fault_->ResetCounters();
      which ? fault_->FailSyncAt(k) : fault_->FailWriteAt(k);
      load(path, 2000);
      expect_prefix(path, what);
      if (HasFailure()) return;
    }
  }
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    SetWrites(static_cast<Writes>(round % 3));
    const std::string path = NewFile("bulkpower" + std::to_string(round) + ".dat");
    Engine::Get().SetEnv(fault_.get());
    {
      Client c;
      ASSERT_EQ(c.Open(path, RM_MODE_ACCELERATED), 0);
      const int stop = 200 + static_cast<int>(rng() % 1300);
      for (int32_t i = 0; i < stop; ++i) {
        std::vector<uint8_t> r(20, 'p');
        std::memcpy(r.data(), &i, 4);
        ASSERT_EQ(c.Insert(r), 0);
      }
      fault_->Freeze();
      Engine::Get().AbandonAll();
    }
    fault_->SimulateCrash(static_cast<double>(rng() % 5) / 4.0, rng());
    Engine::Get().SetEnv(nullptr);
    expect_prefix(path, "bulk power loss " + std::to_string(round));
    if (HasFailure()) return;
  }
}

TEST_F(FaultTest, PowerLossKeepsEverySucceededOperation) {
  // The writer stops at a random point; every sector written since its
  // file's last sync is kept or lost at random.
  std::mt19937 rng(99);
  for (int round = 0; round < 60; ++round) {
    // Every other round checkpoints before nearly every frame; the pages go
    // into the file each way in turn.
    SetJournalLimit(round % 2 ? 2048 : uint64_t{64} << 20);
    SetWrites(static_cast<Writes>(round / 2 % 3));
    std::string name = "p";
    name += std::to_string(round) + ".dat";
    const std::string path = NewFile(name);
    const std::vector<Step> steps = Workload(100 + round, 30 + static_cast<int>(rng() % 30));
    const size_t stop = rng() % steps.size();
    Engine::Get().SetEnv(fault_.get());
    State state;
    {
      Client c;
      ASSERT_EQ(c.Open(path, RM_MODE_NORMAL), 0);
      for (size_t i = 0; i < stop; ++i) {
        const Step& s = steps[i];
        std::vector<uint8_t> key(4);
        std::memcpy(key.data(), &s.id, 4);
        if (s.kind == 0) {
          if (c.Insert(s.record) == 0) state.emplace(s.id, s.record);
        } else if (c.Get(RM_OP_GET_EQUAL, 0, key) == 0) {
          if (s.kind == 1) {
            ASSERT_EQ(c.Update(s.record), 0);
            state[s.id] = s.record;
          } else {
            ASSERT_EQ(c.Delete(), 0);
            state.erase(s.id);
          }
        }
      }
      fault_->Freeze();
      Engine::Get().AbandonAll();
    }
    fault_->SimulateCrash(static_cast<double>(rng() % 5) / 4.0, rng());
    Engine::Get().SetEnv(nullptr);
    const std::string what = "power loss round " + std::to_string(round);
    ExpectWhole(path, what);
    EXPECT_EQ(ReadBack(path), state) << what;
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace moldar::engine::testing
