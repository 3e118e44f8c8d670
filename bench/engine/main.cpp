// engine_bench: the side-by-side workload on our engine, SQLite and LMDB,
// printed as one table, then the durable-write benchmarks.
//
//   engine_bench [--records=N] [--updates=N] [--deletes=N] [--durable=N]
//                [--read-rounds=N] [--stores=ours,SQLite,LMDB] [--dir=PATH] [--keep-files]
//                [--no-workload] [--no-durable]
//                [Google Benchmark flags]
//
// MOLDAR_BENCH_RECORDS sets the record count too (the flag wins);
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

std::string MakeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/moldar-bench-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    std::perror("engine_bench: mkdtemp");
    std::exit(1);
  }
  return buf.data();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace moldar::bench;
  WorkloadConfig config;
  if (const char* env = std::getenv("MOLDAR_BENCH_RECORDS"); env && *env) {
    config.records = std::strtoull(env, nullptr, 10);
  }
  size_t updates = SIZE_MAX, deletes = SIZE_MAX;
  bool keep = false, workload = true, durable = true;
  std::string dir;
  std::string stores_wanted = "ours,SQLite,LMDB";
  if (const char* env = std::getenv("MOLDAR_BENCH_DIR"); env && *env) dir = env;
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (ParseCount(a, "--records", &config.records) || ParseCount(a, "--updates", &updates) ||
        ParseCount(a, "--deletes", &deletes) || ParseCount(a, "--durable", &config.durable_inserts) ||
        ParseCount(a, "--read-rounds", &config.read_rounds)) {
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
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (config.records == 0) {
    std::fprintf(stderr, "engine_bench: the record count must be at least 1\n");
    return 2;
  }
  // By default a tenth of the records are updated and a tenth deleted.
  config.updates = updates != SIZE_MAX ? updates : config.records / 10;
  config.deletes = deletes != SIZE_MAX ? deletes : config.records / 10;

  int bench_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&bench_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 2;

  const bool own_dir = dir.empty();
  if (own_dir) dir = MakeScratchDir();
  std::filesystem::create_directories(dir);
  std::printf("engine_bench: files under %s\n", dir.c_str());

  int status = 0;
  if (workload) {
    config.dir = dir;
    const Workload w(config);
    std::vector<StoreResult> results;
    std::string why;
    std::vector<std::unique_ptr<Backend>> stores;
    if (auto engine = MakeEngineBackend(&why)) {
      stores.push_back(std::move(engine));
    } else if (stores_wanted.find("ours") != std::string::npos) {
      StoreResult missing;
      missing.store = "ours";
      missing.unavailable = why;
      results.push_back(missing);
    }
    stores.push_back(MakeSqliteBackend());
    stores.push_back(MakeLmdbBackend());
    auto wanted = [&stores_wanted](const std::string& name) {
      const std::string list = "," + stores_wanted + ",";
      return list.find("," + name + ",") != std::string::npos;
    };
    std::vector<StoreUnderTest> running;
    for (auto& store : stores) {
      if (!wanted(store->Name())) continue;
      const std::string sub = dir + "/" + store->Name();
      std::filesystem::create_directories(sub);
      running.push_back({store.get(), sub});
    }
    std::printf("running the workload on the stores side by side, step by step ...\n");
    std::fflush(stdout);
    for (StoreResult& r : RunWorkloads(running, w)) results.push_back(std::move(r));
    stores.clear();
    if (!keep) {
      for (const StoreUnderTest& s : running) std::filesystem::remove_all(s.dir);
    }
    PrintTable(results, config);
    // The disk's price of one sync, taken in each store's directory just
    // before its durable inserts, and ours against it.
    std::printf("one 4 KB write + fdatasync, just before each store's durable inserts:");
    for (const StoreResult& r : results) {
      if (!r.unavailable.empty()) continue;
      if (r.sync_baseline_us < 0) {
        std::printf(" %s not measured (%s);", r.store.c_str(), r.sync_baseline_note.c_str());
        continue;
      }
      std::printf(" %s %.0f us", r.store.c_str(), r.sync_baseline_us);
      if (r.store == "ours" && !r.durable.empty() && r.durable[0].second.ok) {
        std::printf(" (our durable insert takes %.2f times that; goal: at most 2)",
                    r.durable[0].second.ns_per_op / 1000 / r.sync_baseline_us);
      }
      std::printf(";");
    }
    std::printf("\n");
    for (const StoreResult& r : results) {
      if (!r.unavailable.empty() && r.store != "ours") status = 1;
      for (const StepResult& s : r.steps) status |= s.ok ? 0 : 1;
    }
  }
  if (durable) {
    std::printf("\nDurable writes (normal mode; SQLite with journal DELETE, synchronous FULL):\n");
    std::fflush(stdout);
    RegisterEngineDurableBenchmarks(dir);
    RegisterSqliteDurableBenchmarks(dir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  if (own_dir && !keep) std::filesystem::remove_all(dir);
  return status;
}
