// A small client of the record manager that the tests run as another user
// (through setpriv) or under limits of its own (ulimit -f): it opens a
// file, does one thing, and prints what the calls answered.
//
//   engine_probe read FILE          open read-only, count the records by key 0
//   engine_probe steps FILE         open read-only, count the records step by step
//   engine_probe insert FILE FIRST N  open normally, insert keys FIRST..FIRST+N-1
//   engine_probe hold FILE SECONDS  open read-only, keep the file open a while
//
// Output: one line "open=S ops=S count=N close=S", followed by
// " detail=TEXT" when the open or the operations failed with a detail
// (RecordManagerStatusDetail); the exit code is 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "record_manager.h"

namespace {

struct Handle {
  uint8_t block[128] = {};
  std::vector<uint8_t> data = std::vector<uint8_t>(65535);
  uint8_t key[255] = {};
  int16_t Call(int16_t op, uint16_t length, int16_t key_number = 0) {
    uint16_t len = length;
    return RecordManagerCall(op, block, data.data(), &len, key, sizeof key, key_number);
  }
  int16_t Open(const std::string& path, int16_t mode) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, path.c_str(), path.size() + 1);
    uint16_t len = 0;
    return RecordManagerCall(RM_OP_OPEN, block, nullptr, &len, key, static_cast<uint8_t>(path.size() + 1), mode);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_probe read|steps|insert|hold FILE [ARGS]\n");
    return 2;
  }
  const std::string op = argv[1];
  const std::string path = argv[2];
  Handle h;
  const bool writes = op == "insert";
  const int16_t open = h.Open(path, writes ? RM_MODE_NORMAL : RM_MODE_READ_ONLY);
  char detail[256] = "";
  if (open != 0) RecordManagerStatusDetail(detail, sizeof detail);
  int16_t ops = 0;
  long count = 0;
  if (open == 0 && op == "read") {
    for (ops = h.Call(RM_OP_GET_FIRST, 65535); ops == 0; ops = h.Call(RM_OP_GET_NEXT, 65535)) ++count;
    if (ops == RM_STATUS_END_OF_FILE) ops = 0;
  } else if (open == 0 && op == "steps") {
    for (ops = h.Call(RM_OP_STEP_FIRST, 65535); ops == 0; ops = h.Call(RM_OP_STEP_NEXT, 65535)) ++count;
    if (ops == RM_STATUS_END_OF_FILE) ops = 0;
  } else if (open == 0 && op == "insert" && argc >= 5) {
    const long first = std::atol(argv[3]);
    const long n = std::atol(argv[4]);
    for (long i = 0; i < n && ops == 0; ++i) {
      std::memset(h.data.data(), 'p', 24);
      const auto id = static_cast<int32_t>(first + i);
      std::memcpy(h.data.data(), &id, 4);
      ops = h.Call(RM_OP_INSERT, 24);
      if (ops == 0) ++count;
    }
  } else if (open == 0 && op == "hold" && argc >= 4) {
    sleep(static_cast<unsigned>(std::atoi(argv[3])));
  }
  if (open == 0 && ops != 0) RecordManagerStatusDetail(detail, sizeof detail);
  int16_t close = 0;
  if (open == 0) {
    uint16_t len = 0;
    close = RecordManagerCall(RM_OP_CLOSE, h.block, nullptr, &len, nullptr, 0, 0);
  }
  std::printf("open=%d ops=%d count=%ld close=%d%s%s\n", open, ops, count, close, detail[0] ? " detail=" : "", detail);
  return 0;
}
