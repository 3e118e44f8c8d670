/*
 * Fills a BenchOptions from the arguments and then from the environment; what neither sets keeps
 * the value the caller's object came with. Counts from both sources go through one parser, which
 * names the source in its message. Reading stops at the first bad value, and earlier ones stay
 * stored, so the options are complete only when the result is true.
 */
#include "bench_options.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace moldar::bench {
namespace {

bool ParseRecordCount(std::string_view text, std::string_view origin, uint64_t* out, std::string* error) {
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "1000x", where from_chars stops at the x with 1000 in value. Numbers too
  // large for 64 bits are caught by ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 || value > kMaxRecords) {
    *error = std::string(origin) + ": \"" + std::string(text) + "\" is not a record count from 1 to " +
             std::to_string(kMaxRecords);
    return false;
  }
  *out = value;
  return true;
}

}  // namespace

bool ParseBenchOptions(int argc, char** argv, BenchOptions* options, std::string* error) {
  bool records_given = false, directory_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg.starts_with("--records=")) {
      if (!ParseRecordCount(arg.substr(10), "--records", &options->records, error)) return false;
      records_given = true;
    } else if (arg.starts_with("--dir=")) {
      options->directory = std::string(arg.substr(6));
      if (options->directory.empty()) {
        *error = "--dir: the directory name is empty";
        return false;
      }
      directory_given = true;
    } else if (arg == "--keep-files") {
      options->keep_files = true;
    } else if (arg == "--help" || arg == "-h") {
      // Parsing goes on, so a bad argument after --help still gives false.
      options->help = true;
    } else {
      *error = "unknown argument \"" + std::string(arg) + "\"";
      return false;
    }
  }
  const char* records = std::getenv("MOLDAR_BENCH_RECORDS");
  // An empty variable counts as unset. With --records given, the variable is not parsed at all, so
  // bad text in it does no harm.
  if (!records_given && records != nullptr && *records != '\0' &&
      !ParseRecordCount(records, "MOLDAR_BENCH_RECORDS", &options->records, error))
    return false;
  const char* directory = std::getenv("MOLDAR_BENCH_DIR");
  if (!directory_given && directory != nullptr && *directory != '\0') options->directory = directory;
  return true;
}

const char* BenchUsage() {
  return "usage: save_load_bench [--records=N] [--dir=PATH] [--keep-files]\n"
         "  --records=N   records in the file (default 1000000; env MOLDAR_BENCH_RECORDS)\n"
         "  --dir=PATH    scratch directory (default /tmp/moldar-bench-record; env MOLDAR_BENCH_DIR)\n"
         "  --keep-files  leave the files in the scratch directory afterwards\n";
}

}  // namespace moldar::bench
