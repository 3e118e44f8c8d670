// The workload the fault tests run against a failing environment or a
// failing allocator, the file it runs on, and the checks afterwards: the
// file whole, and holding exactly what the successful operations left.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/env.h"
#include "engine/integrity.h"
#include "engine_test_support.h"

namespace moldar::engine::testing {

// What a file holds: each record by the id in its first four bytes.
using State = std::map<int32_t, std::vector<uint8_t>>;

struct Step {
  int kind;  // 0 insert, 1 update, 2 delete
  int32_t id;
  std::vector<uint8_t> record;
};

// `n` steps from `seed`: the first half inserts, the rest insert, update or
// delete at random; ids below `ids`, records of 20 .. 19 + `extra_length`
// bytes (the id, then letters).
inline std::vector<Step> Workload(uint32_t seed, int n, uint32_t ids = 40, uint32_t extra_length = 120) {
  std::mt19937 rng(seed);
  std::vector<Step> steps;
  for (int i = 0; i < n; ++i) {
    Step s;
    s.kind = i < n / 2 ? 0 : static_cast<int>(rng() % 3);
    s.id = static_cast<int32_t>(rng() % ids);
    s.record.assign(20 + rng() % extra_length, 0);
    std::memcpy(s.record.data(), &s.id, 4);
    for (size_t j = 4; j < s.record.size(); ++j) s.record[j] = static_cast<uint8_t>(rng() % 4 + 'a');
    steps.push_back(s);
  }
  return steps;
}

// The workload's file: variable-length records, key 0 the id, key 1 six
// bytes of text (duplicates, modifiable).
inline std::string NewWorkloadFile(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  FileLayout file_spec(20, 512, RM_FILE_VARIABLE_LENGTH);
  file_spec.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  file_spec.Key({{5, 6, kExt | RM_KEY_DUPLICATES | RM_KEY_MODIFIABLE, RM_TYPE_STRING}});
  EXPECT_EQ(CreateFile(path, file_spec), 0);
  return path;
}

// Every record of the file, read in key 0's order.
inline State ReadBack(const std::string& path) {
  State s;
  Client c;
  EXPECT_EQ(c.Open(path, RM_MODE_READ_ONLY), 0);
  int16_t st = c.Get(RM_OP_GET_FIRST, 0);
  while (st == 0) {
    int32_t id;
    std::memcpy(&id, c.got.data(), 4);
    s[id] = c.got;
    st = c.Get(RM_OP_GET_NEXT, 0);
  }
  EXPECT_EQ(st, RM_STATUS_END_OF_FILE);
  return s;
}

// The file passes the integrity check.
inline void ExpectWhole(const std::string& path, const std::string& what) {
  IntegrityReport report;
  ASSERT_EQ(CheckFileIntegrity(DefaultEnv(), path, &report), 0) << what;
  ASSERT_TRUE(report.Ok()) << what << ": " << report.Summary();
}

}  // namespace moldar::engine::testing
