// Feeds arbitrary bytes to the sequential-file reader the way Load does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "record/sequential_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using moldar::record::SequentialReader;
  moldar::record::MemoryByteSource source(std::span(data, size));
  SequentialReader reader(source);
  static std::vector<uint8_t> staging(moldar::record::kStagingBufferSize);
  size_t total = 0;
  while (reader.DosError() == 0 && !reader.AtEnd()) {
    uint32_t length = 0;
    const SequentialReader::Entry entry = reader.Next(staging, &length);
    if (entry == SequentialReader::Entry::kEndMark) continue;
    if (entry != SequentialReader::Entry::kRecord) break;
    // Every record lies within the input and the staging buffer.
    if (length > staging.size() || length > size) __builtin_trap();
    total += length;
    if (total > size) __builtin_trap();
  }
  return 0;
}
