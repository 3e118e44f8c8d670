// Runs the workload on the stores side by side and prints one table of rates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "workload.h"

namespace moldar::bench {

struct StepResult {
  std::string step;
  size_t count = 0;
  double ns_per_op = 0;
  bool ok = false;
  std::string note;  // failure or check message
  // The most the process's resident memory grew during the step, in MB
  // (bulk steps only; negative: not measured).
  double peak_growth_mb = -1;
};

struct StoreResult {
  std::string store;
  std::string unavailable;  // why the store did not run, when it did not
  std::vector<StepResult> steps;
  // Durable inserts, one entry per variant the store offers.
  std::vector<std::pair<std::string, StepResult>> durable;
  // One 4 KB write plus fdatasync, in microseconds, measured in the store's
  // directory right before its durable inserts (negative: not measured,
  // sync_baseline_note says why).
  double sync_baseline_us = -1;
  std::string sync_baseline_note;
  // The same with a write the size of our durable insert's frame (the
  // frame's header, four pages with their record headers, the trailer),
  // measured just after it (ours only; negative: not measured).
  double sync_frame_us = -1;
  std::string final_check;
  std::string bulk_check;  // the same for the store the bulk steps wrote
};

struct StoreUnderTest {
  Backend* backend = nullptr;
  std::string dir;  // its files go here
  // A second, empty store of the same kind for the bulk steps (none: they
  // are left out), and its directory.
  Backend* bulk = nullptr;
  std::string bulk_dir;
};

// Runs the workload on every store, step by step: each step runs on each
// store in turn before the next step begins, so that a slow spell of a
// shared machine falls on the stores alike instead of on whichever store
// ran then. Each reading step first runs once right after the store was
// closed and opened again (the first pass: the files in the kernel's cache,
// not in the store's); then the steps that only read run
// config.read_rounds times, interleaved the same way, and each store keeps
// its fastest round. After the writing steps, the bulk steps insert,
// update and delete the same records in a second store without a
// transaction (StoreUnderTest::bulk). The durable inserts follow, one
// store after the other.
std::vector<StoreResult> RunWorkloads(const std::vector<StoreUnderTest>& stores, const Workload& workload);

// Prints the results as a table, with the ratio of each peer's time per
// operation to ours (above 1: ours is faster).
void PrintTable(const std::vector<StoreResult>& results, const WorkloadConfig& config);

}  // namespace moldar::bench
