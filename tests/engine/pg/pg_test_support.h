// Helpers of the tests of pg: files: a small file of 16-byte records, a
// pipe between a test and its children, transactions.
#pragma once

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "pg_cluster.h"

namespace moldar::engine::testing {

// Record: id (key 0, unique integer), value, 8 bytes of text.
inline std::vector<uint8_t> Rec(int32_t id, int32_t value = 0) {
  std::vector<uint8_t> r(16, 'l');
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, &value, 4);
  return r;
}
inline int32_t Value(const std::vector<uint8_t>& r) {
  int32_t v;
  std::memcpy(&v, r.data() + 4, 4);
  return v;
}

// A new file with records 0 .. records-1.
inline std::string NewFile(const std::string& path, int records) {
  FileLayout s(16, 1024);
  s.Key({{1, 4, kExt, RM_TYPE_INTEGER}});
  EXPECT_EQ(CreateFile(path, s, RM_CREATE_REPLACE), 0);
  Client c;
  EXPECT_EQ(c.Open(path), 0);
  for (int32_t i = 0; i < records; ++i) EXPECT_EQ(c.Insert(Rec(i)), 0);
  return path;
}

// Records along key 0.
inline int Count(Client& c) {
  int n = 0;
  for (int16_t s = c.Get(RM_OP_GET_FIRST, 0); s == 0; s = c.Get(RM_OP_GET_NEXT, 0)) ++n;
  return n;
}

inline int16_t Unlock(Client& c, int16_t key_number, uint32_t address = 0) {
  uint8_t data[4];
  std::memcpy(data, &address, 4);
  uint16_t len = 4;
  return RecordManagerCall(RM_OP_UNLOCK, c.block, data, &len, nullptr, 0, key_number);
}

inline int16_t Transaction(int16_t op) {
  uint8_t block[128] = {}, data[8] = {};
  uint16_t len = 0;
  return RecordManagerCall(op, block, data, &len, data, 8, 0);
}

// Signals between the test and its child through a pipe.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void Send(uint8_t b) { EXPECT_EQ(write(fd[1], &b, 1), 1); }
  uint8_t Receive() {
    uint8_t b = 0;
    return read(fd[0], &b, 1) == 1 ? b : 0;
  }
  int fd[2];
};

}  // namespace moldar::engine::testing
