/*
 * Times inserts through EngineFile in normal mode, either one per iteration or 100 inside a
 * transaction. Each benchmark function starts from a newly created file, fills records with rising
 * keys from 0, and closes the file at the end. A nonzero status is passed to SkipWithError and
 * ends the loop.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "durable_bench.h"
#include "engine_file.h"

namespace moldar::bench {
namespace {

std::string StatusMessage(const char* what, int16_t status) {
  return std::string(what) + " answered status " + std::to_string(status);
}

// Google Benchmark may call a benchmark function several times while it settles on an iteration
// count. Replacing the file on each call lets the keys restart at 0 without hitting the unique key
// 0 of an earlier call.
bool OpenFresh(benchmark::State& state, EngineFile* file, const std::string& path) {
  if (int16_t s = file->Create(path); s != 0) {
    state.SkipWithError(StatusMessage("Create", s).c_str());
    return false;
  }
  if (int16_t s = file->Open(path, RM_MODE_NORMAL); s != 0) {
    state.SkipWithError(StatusMessage("Open", s).c_str());
    return false;
  }
  return true;
}

bool InsertKey(benchmark::State& state, EngineFile* file, int32_t key0) {
  Record r;
  Workload::FillRecord(key0, static_cast<unsigned>(key0) % kKey1Groups, &r);
  if (int16_t s = file->Insert(r); s != 0) {
    state.SkipWithError(StatusMessage("Insert", s).c_str());
    return false;
  }
  return true;
}

void SingleInsert(benchmark::State& state, const std::string& path) {
  EngineFile file;
  if (!OpenFresh(state, &file, path)) return;
  int32_t key = 0;
  for (auto _ : state) {
    // SkipWithError does not leave a range-based loop by itself, so the break is needed.
    if (!InsertKey(state, &file, key++)) break;
  }
  state.SetItemsProcessed(state.iterations());
  file.Close();
}

void Transaction100(benchmark::State& state, const std::string& path) {
  EngineFile file;
  if (!OpenFresh(state, &file, path)) return;
  int32_t key = 0;
  for (auto _ : state) {
    if (int16_t s = EngineFile::Transaction(RM_OP_BEGIN_TRANSACTION); s != 0) {
      state.SkipWithError(StatusMessage("Begin Transaction", s).c_str());
      break;
    }
    bool ok = true;
    for (int i = 0; i < 100 && ok; ++i) ok = InsertKey(state, &file, key++);
    if (!ok) {
      // Ends the transaction begun above, so none is left open when the file is closed.
      EngineFile::Transaction(RM_OP_ABORT_TRANSACTION);
      break;
    }
    if (int16_t s = EngineFile::Transaction(RM_OP_END_TRANSACTION); s != 0) {
      state.SkipWithError(StatusMessage("End Transaction", s).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
  file.Close();
}

}  // namespace

void RegisterEngineDurableBenchmarks(const std::string& dir) {
  const std::string path = dir + "/durable-ours.dat";
  // The lambda copies path because it runs later, after this function has returned.
  benchmark::RegisterBenchmark("durable/ours_normal/single_insert", [path](benchmark::State& s) {
    SingleInsert(s, path);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("durable/ours_normal/transaction_of_100_inserts", [path](benchmark::State& s) {
    Transaction100(s, path);
  })->Unit(benchmark::kMicrosecond);
}

}  // namespace moldar::bench
