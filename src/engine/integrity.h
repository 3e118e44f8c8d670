// A full check of a record file's structure: every page's checksum, the
// free-page list, data and variable pages, every B+tree, the agreement
// between records and index entries, and the header's counts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/env.h"
#include "engine/record_file.h"

namespace moldar::engine {

struct IntegrityReport {
  std::vector<std::string> problems;  // empty when the file is whole
  uint32_t records = 0;
  uint32_t pages = 0;
  bool Ok() const { return problems.empty(); }
  std::string Summary() const;
};

// Checks an open file (its committed and pending state as the cache sees it).
void CheckIntegrity(RecordFile& file, IntegrityReport* report);

// Opens the file for reading (recovering it first) and checks it. Returns
// the open's status when it cannot be opened.
Status CheckFileIntegrity(Env* env, const std::string& path, IntegrityReport* report);

}  // namespace moldar::engine
