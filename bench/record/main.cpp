// save_load_bench: the whole-file Save and Load of KeyedFile on a large
// file, measured against the engine's own bulk insert and against cp.
//
// One run: builds a file of N 100-byte records (one unique Integer key) in
// the accelerated mode, timing the inserts; saves it to a sequential file;
// copies that file with cp (best of 3); clones the file and loads the
// sequential file into the clone in the accelerated mode; then compares
// the clone with the source along key 0. Prints one table with the goals
// beside the figures; exits 1 when a step fails or the files differ.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_options.h"
#include "bench_records.h"
#include "copy_timer.h"
#include "record/error_policy.h"
#include "record/keyed_file.h"
#include "record/progress_sink.h"
#include "result_table.h"

namespace {

using namespace moldar;
using namespace moldar::bench;

constexpr int kCopyRuns = 3;             // runs of cp, and of Save, of which the best counts
constexpr double kSaveGoal = 1.0 / 3.0;  // Save's throughput as a share of cp's, at least
constexpr double kLoadGoal = 0.5;        // Load's rate as a share of the bulk insert rate, at least
constexpr double kSaveCopyGoal = 2.0;    // Save's time as a multiple of cp's, at most
constexpr double kLoadCopyGoal = 10.0;   // Load's time (its commit included) as a multiple of cp's, at most
constexpr double kMegabyte = 1e6;

// Keeps the last count a bulk operation reported.
class LastCount : public record::ProgressSink {
 public:
  void ShowCount(int32_t count) override { last_ = count; }
  int32_t Last() const { return last_; }

 private:
  int32_t last_ = -1;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Paths {
  std::string source, clone, sequential, copy;

  explicit Paths(const std::filesystem::path& dir)
      : source((dir / "source.dat").string()),
        clone((dir / "clone.dat").string()),
        sequential((dir / "source.seq").string()),
        copy((dir / "source-cp.seq").string()) {}

  // The files a run makes, with the journals an interrupted run may have
  // left beside the record files.
  std::vector<std::string> All() const {
    std::vector<std::string> all{source, clone, sequential, copy};
    for (const std::string* name : {&source, &clone}) {
      const std::filesystem::path p(*name);
      std::string journal(1, '.');
      journal.append(p.filename().string()).append(".jnl");
      all.push_back((p.parent_path() / journal).string());
    }
    return all;
  }
};

void RemoveFiles(const Paths& paths) {
  for (const std::string& name : paths.All()) ::unlink(name.c_str());
}

int Fail(const std::string& message, const Paths& paths) {
  std::fprintf(stderr, "save_load_bench: FAILED: %s\n", message.c_str());
  std::fprintf(stderr, "save_load_bench: the files are left in place: %s ...\n", paths.source.c_str());
  return 1;
}

std::string Ratio(double value) { return FormatNumber(value, 2); }

std::string Met(double value, double goal) { return value >= goal ? "met" : "NOT MET"; }
std::string MetAtMost(double value, double goal) { return value <= goal ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  BenchOptions options;
  std::string error;
  if (!ParseBenchOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "save_load_bench: %s\n%s", error.c_str(), BenchUsage());
    return 2;
  }
  if (options.help) {
    std::fputs(BenchUsage(), stdout);
    return 0;
  }
  std::error_code ec;
  std::filesystem::create_directories(options.directory, ec);
  if (ec) {
    std::fprintf(stderr, "save_load_bench: cannot create %s: %s\n", options.directory.c_str(), ec.message().c_str());
    return 1;
  }
  const Paths paths(options.directory);
  RemoveFiles(paths);
  const uint64_t n = options.records;
  const double records = static_cast<double>(n);

  std::printf("save_load_bench: %s records of %u bytes, key 0 a unique 4-byte Integer, page size %u\n",
              FormatNumber(records, 0).c_str(), kRecordLength, kPageSize);
  std::printf("files in %s\n\n", options.directory.c_str());
  std::fflush(stdout);

  // No dialog: a failed call is never retried; its status ends the step.
  record::ErrorPolicy policy;

  // 1. The engine's own bulk insert, through KeyedFile, accelerated.
  BuildTimes build;
  if (!BuildSourceFile(paths.source, n, &policy, &build, &error)) return Fail(error, paths);
  const double insert_seconds = build.insert_seconds + build.close_seconds;
  const double insert_rate = records / insert_seconds;

  // 2. Save, with the source opened read-only as the Save command opens it.
  record::KeyedFile source(paths.source, &policy);
  source.Open(RM_MODE_READ_ONLY, "");
  if (source.Status() != 0) return Fail("Open " + paths.source + ": " + DescribeStatus(source.Status()), paths);
  // Timed as cp is: the best of kCopyRuns, each into a target removed
  // beforehand (outside the time).
  double save_seconds = 0;
  for (int run = 0; run < kCopyRuns; ++run) {
    if (::unlink(paths.sequential.c_str()) != 0 && errno != ENOENT)
      return Fail("cannot remove " + paths.sequential + ": " + std::strerror(errno), paths);
    LastCount saved;
    auto start = Clock::now();
    const uint16_t save_result = source.SaveToSequential(paths.sequential, &saved).status;
    const double seconds = SecondsSince(start);
    if (save_result != 0) return Fail("Save returned " + std::to_string(save_result), paths);
    if (saved.Last() != static_cast<int32_t>(n))
      return Fail("Save reported " + std::to_string(saved.Last()) + " records", paths);
    if (run == 0 || seconds < save_seconds) save_seconds = seconds;
  }
  struct stat st {};
  if (::stat(paths.sequential.c_str(), &st) != 0) return Fail(paths.sequential + ": " + std::strerror(errno), paths);
  const uint64_t sequential_bytes = static_cast<uint64_t>(st.st_size);
  const uint64_t expected_bytes = n * (std::to_string(kRecordLength).size() + 1 + kRecordLength + 2) + 1;
  if (sequential_bytes != expected_bytes)
    return Fail(
        "the sequential file has " + std::to_string(sequential_bytes) + " bytes, not " + std::to_string(expected_bytes),
        paths);
  const double megabytes = static_cast<double>(sequential_bytes) / kMegabyte;

  // 3. cp of the same bytes.
  double copy_seconds = 0, synced_copy_seconds = 0;
  if (!TimeCopy(paths.sequential, paths.copy, kCopyRuns, &copy_seconds, &synced_copy_seconds, &error))
    return Fail(error, paths);
  ::unlink(paths.copy.c_str());
  const double save_share = copy_seconds / save_seconds;  // the same bytes: throughputs in this ratio

  // 4. Clone, as the commands do (create mode -1), then Load into the clone
  // opened accelerated, as the Load command opens it.
  source.CloneTo(paths.clone, -1);
  if (source.Status() != 0) return Fail("Clone to " + paths.clone + ": " + DescribeStatus(source.Status()), paths);
  source.Close();
  double load_seconds = 0, load_close_seconds = 0;
  {
    record::KeyedFile clone(paths.clone, &policy);
    clone.Open(RM_MODE_ACCELERATED, "");
    if (clone.Status() != 0) return Fail("Open " + paths.clone + ": " + DescribeStatus(clone.Status()), paths);
    LastCount loaded;
    auto start = Clock::now();
    const uint16_t load_result = clone.LoadFromSequential(paths.sequential, &loaded).status;
    load_seconds = SecondsSince(start);
    if (load_result != 0) return Fail("Load returned " + std::to_string(load_result), paths);
    start = Clock::now();
    clone.Close();
    load_close_seconds = SecondsSince(start);
    if (clone.Status() != 0) return Fail("Close " + paths.clone + ": " + DescribeStatus(clone.Status()), paths);
    if (loaded.Last() != static_cast<int32_t>(n))
      return Fail("Load reported " + std::to_string(loaded.Last()) + " records", paths);
  }
  const double load_total_seconds = load_seconds + load_close_seconds;
  const double load_rate = records / load_total_seconds;
  const double load_share = load_rate / insert_rate;

  // 5. The clone holds the source's records.
  const auto start = Clock::now();
  const bool same = CompareByKey(paths.source, paths.clone, n, &policy, &error);
  const double verify_seconds = SecondsSince(start);

  auto per_second = [&](double seconds) { return FormatNumber(records / seconds, 0); };
  auto mb_per_second = [&](double seconds) { return FormatNumber(megabytes / seconds, 1); };
  auto seconds = [](double s) { return FormatNumber(s, 3); };
  ResultTable table({"Step", "Seconds", "Records/s", "MB/s", "Ratio", "Goal", ""});
  table.AddRow(
      {"Bulk insert, accelerated: Insert calls", seconds(build.insert_seconds), per_second(build.insert_seconds)});
  table.AddRow({"  commit at Close", seconds(build.close_seconds)});
  table.AddRow({"  bulk insert rate (both)", seconds(insert_seconds), per_second(insert_seconds)});
  table.AddRow({"Save to the sequential file (best of 3)", seconds(save_seconds), per_second(save_seconds),
                mb_per_second(save_seconds), Ratio(save_share) + " of cp", "≥ 0.33", Met(save_share, kSaveGoal)});
  table.AddRow({"cp of the sequential file (best of 3)", seconds(copy_seconds), "", mb_per_second(copy_seconds)});
  table.AddRow({"  cp, then fsync of the copy (best of 3)", seconds(synced_copy_seconds), "",
                mb_per_second(synced_copy_seconds)});
  table.AddRow({"Load into the clone, accelerated", seconds(load_seconds), per_second(load_seconds),
                mb_per_second(load_seconds)});
  table.AddRow({"  commit at Close", seconds(load_close_seconds)});
  table.AddRow({"  Load rate (both)", seconds(load_total_seconds), per_second(load_total_seconds),
                mb_per_second(load_total_seconds), Ratio(load_share) + " of insert", "≥ 0.50",
                Met(load_share, kLoadGoal)});
  table.AddRow({"Save's time / cp's", "", "", "", Ratio(save_seconds / copy_seconds) + " x cp", "≤ 2",
                MetAtMost(save_seconds / copy_seconds, kSaveCopyGoal)});
  table.AddRow(
      {"  Save's time / cp and fsync's", "", "", "", Ratio(save_seconds / synced_copy_seconds) + " x", "", ""});
  table.AddRow({"Load's time (both) / cp's", "", "", "", Ratio(load_total_seconds / copy_seconds) + " x cp", "≤ 10",
                MetAtMost(load_total_seconds / copy_seconds, kLoadCopyGoal)});
  table.AddRow({"Compare clone with source along key 0", seconds(verify_seconds), per_second(verify_seconds), "", "",
                "", same ? "same" : "DIFFERENT"});
  table.Print(stdout);
  std::printf(
      "\nSequential file: %s bytes. MB = 10^6 bytes of the sequential file (written by Save,\n"
      "copied by cp, read by Load). Goals: Save at least a third of cp's throughput and at\n"
      "most twice cp's time; Load (with its commit) at least half the bulk insert rate (with\n"
      "its commit) and at most ten times cp's time.\n",
      FormatNumber(static_cast<double>(sequential_bytes), 0).c_str());

  if (!same) return Fail(error, paths);
  if (!options.keep_files) RemoveFiles(paths);
  return 0;
}
