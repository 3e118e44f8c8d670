// The key browser's reads on a large file: filling the cache from either
// end (opening the browser, Ctrl+PgUp, Ctrl+PgDn) and sliding it by one
// batch (moving past either end of the cache).
//
// The file has MOLDAR_BENCH_RECORDS records (default 1,000,000; also
// --records=N) and is built once, in accelerated mode, under
// MOLDAR_BENCH_TMP (default /tmp/moldar-bench); later runs reuse it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "record/keyed_file.h"
#include "record_manager.h"
#include "views/key_browser_list.h"

namespace {

using namespace moldar;

long g_records = 1000000;

constexpr uint16_t kRecordLength = 48;

std::string BenchFilePath() {
  const char* base = std::getenv("MOLDAR_BENCH_TMP");
  const std::filesystem::path dir = base ? base : "/tmp/moldar-bench";
  std::filesystem::create_directories(dir);
  return (dir / ("key_browser_" + std::to_string(g_records) + ".dat")).string();
}

uint32_t RecordCount(record::KeyedFile& f) {
  record::FileSpecBuffer file_spec{};
  f.Stat(file_spec);
  return f.Status() == 0 ? record::ReadFileSpecHeader(file_spec).number_of_records : 0;
}

// Record i: its number as 10 digits (key 0, String), i * 3 as an Integer
// (key 1, descending, duplicates), a text.
bool BuildFile(const std::string& path) {
  record::ErrorPolicy policy;
  {
    record::KeyedFile probe(path, &policy);
    if (std::filesystem::exists(path)) {
      probe.Open(RM_MODE_READ_ONLY, "");
      if (probe.Status() == 0 && RecordCount(probe) == static_cast<uint32_t>(g_records)) return true;
      probe.Close();
    }
  }
  std::fprintf(stderr, "building %s with %ld records...\n", path.c_str(), g_records);
  record::KeyedFile f(path, &policy);
  f.AddKeySegment(1, 10, RM_KEY_EXTENDED_TYPE, RM_TYPE_STRING, 0);
  f.AddKeySegment(11, 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DESCENDING | RM_KEY_DUPLICATES, RM_TYPE_INTEGER, 0);
  f.Create(0, kRecordLength, 4096, 0, 0);
  if (f.Status() != 0) return false;
  f.Open(RM_MODE_ACCELERATED, "");
  if (f.Status() != 0) return false;
  for (long i = 1; i <= g_records; ++i) {
    uint8_t* d = f.DataBuffer();
    std::memset(d, ' ', kRecordLength);
    char digits[24];
    std::snprintf(digits, sizeof digits, "%010ld", i);
    std::memcpy(d, digits, 10);
    record::StoreU32(d + 10, static_cast<uint32_t>(i * 3));
    std::memcpy(d + 14, "benchmark record", 16);
    f.SetRecordLength(kRecordLength);
    f.Insert();
    if (f.Status() != 0) return false;
  }
  f.Close();
  return f.Status() == 0;
}

// The browser's list over the file, 58 x 14 as in its window, without a
// screen to draw on.
struct Browser {
  record::ErrorPolicy policy;
  record::KeyedFile file;
  views::KeyBrowserList list;

  Browser() : list(ui::Rect(1, 1, 59, 15), nullptr, nullptr, file) {
    policy.SetRetryDelay(0);
    file.Init(BenchFilePath(), &policy);
    file.Open(RM_MODE_READ_ONLY, "");
  }
};

void BmReloadFromStart(benchmark::State& state) {
  Browser b;
  for (auto _ : state) {
    b.list.Reload(true);
    benchmark::DoNotOptimize(b.list.Cache().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.list.Cache().size()));
}

void BmReloadFromEnd(benchmark::State& state) {
  Browser b;
  for (auto _ : state) {
    b.list.Reload(false);
    benchmark::DoNotOptimize(b.list.Cache().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.list.Cache().size()));
}

// One batch past the last cached record; back to the start at the end.
void BmFetchMoreAfter(benchmark::State& state) {
  Browser b;
  b.list.Reload(true);
  int64_t records = 0;
  for (auto _ : state) {
    const int added = b.list.FetchMore(true);
    records += added;
    if (b.list.AtEnd()) {
      state.PauseTiming();
      b.list.Reload(true);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(records);
}

// One batch before the first cached record; back to the end at the start.
void BmFetchMoreBefore(benchmark::State& state) {
  Browser b;
  b.list.Reload(false);
  int64_t records = 0;
  for (auto _ : state) {
    const int added = b.list.FetchMore(false);
    records += added;
    if (b.list.AtStart()) {
      state.PauseTiming();
      b.list.Reload(false);
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(records);
}

BENCHMARK(BmReloadFromStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BmReloadFromEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BmFetchMoreAfter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BmFetchMoreBefore)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (const char* env = std::getenv("MOLDAR_BENCH_RECORDS")) g_records = std::atol(env);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) == 0) {
      g_records = std::atol(argv[i] + 10);
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  if (g_records < 1) g_records = 1;
  if (!BuildFile(BenchFilePath())) {
    std::fprintf(stderr, "could not build the benchmark file\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
