// Hands a commit's writes into the record file to the disk as they go:
// after every File::kWritebackStep bytes written, and what is left at the
// end once it has done so at least once. Counted in bytes written, not in
// the span they cover: a small commit whose few pages lie far apart must
// never start the disk on the pages of every commit before it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/env.h"

namespace moldar::engine {

class WritebackPacer {
 public:
  explicit WritebackPacer(File* file) : file_(file) {}

  // bytes were written at offset, after everything written before.
  void Wrote(uint64_t offset, uint64_t bytes) {
    from_ = std::min(from_, offset);
    to_ = offset + bytes;
    pending_ += bytes;
    if (pending_ >= File::kWritebackStep) {
      file_->StartWriteback(from_, to_ - from_);
      from_ = UINT64_MAX;
      pending_ = 0;
      started_ = true;
    }
  }
  // After the last write.
  void Finish() {
    if (started_ && from_ != UINT64_MAX) file_->StartWriteback(from_, to_ - from_);
  }

 private:
  File* file_;
  uint64_t from_ = UINT64_MAX, to_ = 0, pending_ = 0;
  bool started_ = false;
};

}  // namespace moldar::engine
