// The settings of save_load_bench: the record count and the scratch
// directory, from the command line and the environment.
#pragma once

#include <cstdint>
#include <string>

namespace moldar::bench {

inline constexpr uint64_t kDefaultRecords = 1000000;
inline constexpr uint64_t kMaxRecords = 100000000;
inline constexpr const char* kDefaultDirectory = "/tmp/moldar-bench-record";

struct BenchOptions {
  uint64_t records = kDefaultRecords;
  std::string directory = kDefaultDirectory;
  bool keep_files = false;
  bool help = false;
};

// Reads the arguments (--records=N, --dir=PATH, --keep-files, --help),
// then MOLDAR_BENCH_RECORDS and MOLDAR_BENCH_DIR for what the arguments
// left unset. False with a message in *error for anything it cannot take.
bool ParseBenchOptions(int argc, char** argv, BenchOptions* options, std::string* error);

const char* BenchUsage();

}  // namespace moldar::bench
