// engine_bench: the side-by-side workload on our engine, SQLite and LMDB,
// printed as one table, then the durable-write benchmarks.
//
//   engine_bench [--records=N[,M...]] [--updates=N] [--deletes=N] [--durable=N]
//                [--read-rounds=N] [--stores=ours,SQLite,LMDB] [--dir=PATH] [--keep-files]
//                [--no-workload] [--no-durable] [--no-bulk]
//                [Google Benchmark flags]
//
// Several record counts run the workload once for each, then print how
// every step's cost per operation grew from the first count to the last.
// MOLDAR_BENCH_RECORDS sets the record counts too (the flag wins);
// MOLDAR_BENCH_DIR the scratch directory (default: a new one under $TMPDIR).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backend.h"
#include "durable_bench.h"
#include "side_by_side.h"

namespace {

// Returns false when arg is not `name=...`, so the caller can try the next option. A matching name
// with an empty value or trailing characters, such as `--updates=5x`, ends the program with status
// 2.
bool ParseCount(const char* arg, const char* name, size_t* out) {
  const size_t len = std::strlen(name);
  if (std::strncmp(arg, name, len) != 0 || arg[len] != '=') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(arg + len + 1, &end, 10);
  if (end == arg + len + 1 || *end != '\0') {
    std::fprintf(stderr, "engine_bench: %s needs a number\n", name);
    std::exit(2);
  }
  *out = static_cast<size_t>(v);
  return true;
}

// "N" or "N,M,...": the record counts of the runs, in order.
bool ParseCounts(const char* text, std::vector<size_t>* out) {
  // Collected locally, so *out keeps its earlier counts when the text is malformed.
  std::vector<size_t> counts;
  const char* p = text;
  while (true) {
    char* end = nullptr;
    // strtoull would accept leading spaces and signs, so each item must start with a digit. This
    // also rejects empty items, as in `1000,,5` or `1000,`.
    if (*p < '0' || *p > '9') return false;
    counts.push_back(static_cast<size_t>(std::strtoull(p, &end, 10)));
    if (*end == '\0') break;
    if (*end != ',') return false;
    p = end + 1;
  }
  *out = std::move(counts);
  return true;
}

// The cost per operation of every step at the last record count over its
// cost at the first, for every store.
void PrintGrowth(const std::vector<moldar::bench::StoreResult>& small,
                 const std::vector<moldar::bench::StoreResult>& large, size_t small_records, size_t large_records) {
  // A step that took 200 ns per operation in the first run and 300 ns in the last prints as 1.50x.
  // A value near 1 means the cost did not grow with the file.
  std::printf("\nGrowth of the time per operation from %zu to %zu records (time at %zu / time at %zu):\n\n",
              small_records, large_records, large_records, small_records);
  std::printf("%-30s", "step");
  for (const auto& store : large) std::printf(" %12s", store.store.c_str());
  std::printf("\n");
  if (large.empty()) return;
  for (const auto& step : large.front().steps) {
    std::printf("%-30s", step.step.c_str());
    for (const auto& store : large) {
      const moldar::bench::StepResult* a = nullptr;
      const moldar::bench::StepResult* b = nullptr;
      // Steps and stores are matched by name, not by position, so a step or store found in only
      // one run prints a dash. So does a step that failed in either run or has no time to divide
      // by.
      for (const auto& s : store.steps) {
        if (s.step == step.step) b = &s;
      }
      for (const auto& other : small) {
        if (other.store != store.store) continue;
        for (const auto& s : other.steps) {
          if (s.step == step.step) a = &s;
        }
      }
      if (a && b && a->ok && b->ok && a->ns_per_op > 0) {
        std::printf(" %11.2fx", b->ns_per_op / a->ns_per_op);
      } else {
        std::printf(" %12s", "-");
      }
    }
    std::printf("\n");
  }
  std::fflush(stdout);
}

std::string MakeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/moldar-bench-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("engine_bench: mkdtemp");
    std::exit(1);
  }
  return buf.data();
}

// Runs the side-by-side workload once with config's record count and
// prints its table; the results, or an empty list when nothing ran.
std::vector<moldar::bench::StoreResult> RunWorkloadOnce(moldar::bench::WorkloadConfig config, const std::string& dir,
                                                        const std::string& stores_wanted, bool bulk, bool keep,
                                                        int* status) {
  using namespace moldar::bench;
  // config is a copy, so setting the directory here does not reach the caller.
  config.dir = dir;
  const Workload w(config);
  std::vector<StoreResult> results;
  std::string why;
  // The two lists are filled in the same order, and index i names the same kind of store in both.
  // The bulk steps get a separate backend and directory, so they do not touch the files of the
  // main run.
  std::vector<std::unique_ptr<Backend>> stores, bulk_stores;
  if (auto engine = MakeEngineBackend(&why)) {
    stores.push_back(std::move(engine));
    bulk_stores.push_back(MakeEngineBackend(&why));
  } else if (stores_wanted.find("ours") != std::string::npos) {
    // An engine that is not in the build still gets a result entry, with the reason, instead of
    // silently dropping out.
    StoreResult missing;
    missing.store = "ours";
    missing.unavailable = why;
    results.push_back(missing);
  }
  stores.push_back(MakeSqliteBackend());
  bulk_stores.push_back(MakeSqliteBackend());
  stores.push_back(MakeLmdbBackend());
  bulk_stores.push_back(MakeLmdbBackend());
  auto wanted = [&stores_wanted](const std::string& name) {
    // Commas around both the list and the name make only whole names match: `ours,LMDB` becomes
    // `,ours,LMDB,`, which contains `,LMDB,` but not `,DB,`.
    const std::string list = "," + stores_wanted + ",";
    return list.find("," + name + ",") != std::string::npos;
  };
  std::vector<StoreUnderTest> running;
  for (size_t i = 0; i < stores.size(); ++i) {
    if (!wanted(stores[i]->Name())) continue;
    const std::string sub = dir + "/" + stores[i]->Name();
    std::filesystem::create_directories(sub);
    StoreUnderTest s;
    // Only a borrowed pointer: stores and bulk_stores own the backends and must stay filled until
    // RunWorkloads returns.
    s.backend = stores[i].get();
    s.dir = sub;
    if (bulk) {
      s.bulk = bulk_stores[i].get();
      s.bulk_dir = sub + "-bulk";
      std::filesystem::create_directories(s.bulk_dir);
    }
    running.push_back(s);
  }
  std::printf("running the workload on the stores side by side, step by step ...\n");
  std::fflush(stdout);
  for (StoreResult& r : RunWorkloads(running, w)) results.push_back(std::move(r));
  // Destroying the backends closes their files before the directories are removed. From here on
  // only the directory names in running may be used, as its backend pointers no longer point to
  // live objects.
  stores.clear();
  bulk_stores.clear();
  if (!keep) {
    for (const StoreUnderTest& s : running) {
      std::filesystem::remove_all(s.dir);
      if (!s.bulk_dir.empty()) std::filesystem::remove_all(s.bulk_dir);
    }
  }
  PrintTable(results, config);
  // The disk's price of one sync, taken in each store's directory just
  // before its durable inserts, and ours against it.
  std::printf("one 4 KB write + fdatasync, just before each store's durable inserts:");
  for (const StoreResult& r : results) {
    if (!r.unavailable.empty()) continue;
    // A negative baseline means the sync was not measured, and the note says why.
    if (r.sync_baseline_us < 0) {
      std::printf(" %s not measured (%s);", r.store.c_str(), r.sync_baseline_note.c_str());
      continue;
    }
    std::printf(" %s %.0f us", r.store.c_str(), r.sync_baseline_us);
    // ns_per_op is divided by 1000 to match the baseline's microseconds: an insert of 300000 ns
    // against a sync of 200 us gives 1.50.
    if (r.store == "ours" && !r.durable.empty() && r.durable[0].second.ok) {
      std::printf(" (our durable insert takes %.2f times that; goal: at most 1.5)",
                  r.durable[0].second.ns_per_op / 1000 / r.sync_baseline_us);
      if (r.sync_frame_us > 0) {
        std::printf("; a write of its frame's size + fdatasync %.0f us (the insert takes %.2f times that)",
                    r.sync_frame_us, r.durable[0].second.ns_per_op / 1000 / r.sync_frame_us);
      }
    }
    std::printf(";");
  }
  std::printf("\n");
  for (const StoreResult& r : results) {
    // A missing engine is allowed, since some builds have none, but an unavailable peer or a
    // failed step sets the status to 1. It is never reset here, so one failure among several runs
    // decides the exit code.
    if (!r.unavailable.empty() && r.store != "ours") *status = 1;
    for (const StepResult& s : r.steps) *status |= s.ok ? 0 : 1;
  }
  return results;
}

}  // namespace

// Settings are read in rising priority: the built-in defaults, then the environment, then the
// flags. Argument errors return 2, a failed workload 1. Errors in the durable benchmarks do not
// change the exit code.
int main(int argc, char** argv) {
  using namespace moldar::bench;
  WorkloadConfig config;
  std::vector<size_t> record_counts = {config.records};
  if (const char* env = std::getenv("MOLDAR_BENCH_RECORDS"); env && *env) {
    if (!ParseCounts(env, &record_counts)) {
      std::fprintf(stderr, "engine_bench: MOLDAR_BENCH_RECORDS needs numbers separated by commas\n");
      return 2;
    }
  }
  // SIZE_MAX stands for "not given", so an explicit `--updates=0` still means none.
  size_t updates = SIZE_MAX, deletes = SIZE_MAX;
  bool keep = false, workload = true, durable = true, bulk = true;
  std::string dir;
  std::string stores_wanted = "ours,SQLite,LMDB";
  if (const char* env = std::getenv("MOLDAR_BENCH_DIR"); env && *env) dir = env;
  // Google Benchmark expects the program name first, followed by the flags not handled here.
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--records=", 10) == 0) {
      if (!ParseCounts(a + 10, &record_counts)) {
        std::fprintf(stderr, "engine_bench: --records needs numbers separated by commas\n");
        return 2;
      }
      continue;
    }
    if (ParseCount(a, "--updates", &updates) || ParseCount(a, "--deletes", &deletes) ||
        ParseCount(a, "--durable", &config.durable_inserts) || ParseCount(a, "--read-rounds", &config.read_rounds)) {
      continue;
    }
    if (std::strncmp(a, "--dir=", 6) == 0) {
      dir = a + 6;
    } else if (std::strncmp(a, "--stores=", 9) == 0) {
      stores_wanted = a + 9;
    } else if (std::strcmp(a, "--keep-files") == 0) {
      keep = true;
    } else if (std::strcmp(a, "--no-workload") == 0) {
      workload = false;
    } else if (std::strcmp(a, "--no-durable") == 0) {
      durable = false;
    } else if (std::strcmp(a, "--no-bulk") == 0) {
      bulk = false;
    } else {
      // Unknown arguments are not rejected yet, as they may be Google Benchmark flags.
      rest.push_back(argv[i]);
    }
  }
  // The upper limit keeps record ids within 32 bits, the width the LMDB backend uses.
  for (size_t records : record_counts) {
    if (records == 0 || records > UINT32_MAX) {
      std::fprintf(stderr, "engine_bench: a record count must be 1 to %u\n", UINT32_MAX);
      return 2;
    }
  }

  int bench_argc = static_cast<int>(rest.size());
  // Initialize removes the flags it knows from rest, so what remains is reported as unrecognized.
  // This happens before the scratch directory is made, so a mistyped flag leaves nothing behind.
  benchmark::Initialize(&bench_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 2;

  // Remembered because only a directory made here is deleted at the end. One named by the user
  // stays, though the store directories inside it are removed unless files are kept.
  const bool own_dir = dir.empty();
  if (own_dir) dir = MakeScratchDir();
  std::filesystem::create_directories(dir);
  std::printf("engine_bench: files under %s\n", dir.c_str());

  int status = 0;
  if (workload) {
    std::vector<std::vector<StoreResult>> runs;
    for (size_t records : record_counts) {
      config.records = records;
      // By default a tenth of the records are updated and a tenth deleted.
      config.updates = updates != SIZE_MAX ? updates : records / 10;
      // The default is worked out anew for each run: 1000000 records give 100000 deletes, and
      // fewer than 10 records give none. A count from the command line stays the same in every
      // run.
      config.deletes = deletes != SIZE_MAX ? deletes : records / 10;
      runs.push_back(RunWorkloadOnce(config, dir, stores_wanted, bulk, keep, &status));
    }
    // Only the first and last runs are compared, in the order given. Runs between them appear just
    // in their own tables.
    if (runs.size() > 1) PrintGrowth(runs.front(), runs.back(), record_counts.front(), record_counts.back());
  }
  if (durable) {
    std::printf("\nDurable writes (normal mode; SQLite with journal DELETE, synchronous FULL):\n");
    // Flushes the heading so that it appears before the benchmarks start, even when the output
    // goes to a pipe.
    std::fflush(stdout);
    // Registration only records the cases; RunSpecifiedBenchmarks runs them, so dir must exist
    // until it returns.
    RegisterEngineDurableBenchmarks(dir);
    RegisterSqliteDurableBenchmarks(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (own_dir && !keep) std::filesystem::remove_all(dir);
  return status;
}
