// Writes the pages of a committed frame into the record file from a thread
// of its own, reading them back from the journal, so that the caller can go
// on with its next operations meanwhile. The journal holds the pages until
// the next checkpoint, and the pager waits for this work before anything
// that could need them in the file (docs/engine.md, section 3.3).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/env.h"

namespace moldar::engine {

class WritebackPacer;

class BackgroundWrite {
 public:
  // Consecutive pages of the file whose images lie one after the other in
  // the journal, `stride` bytes apart.
  struct Run {
    uint32_t first_page;
    uint32_t pages;
    uint64_t journal_offset;  // of the first page's image
  };

  BackgroundWrite() = default;
  ~BackgroundWrite();  // waits for the thread
  BackgroundWrite(const BackgroundWrite&) = delete;
  BackgroundWrite& operator=(const BackgroundWrite&) = delete;

  // Starts the thread through env; false when none could be started
  // (nothing written: the caller writes the pages itself).
  bool Start(Env* env, File* journal, File* file, uint32_t page_size, uint64_t stride, std::vector<Run> runs);
  // The thread has finished (without waiting for it).
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Waits for the thread (again and again if need be); the first failure
  // of its reads and writes.
  Status Wait();

 private:
  void Work();
  Status CopyRun(const Run& run, std::vector<uint8_t>* buffer, std::vector<struct iovec>* iov, WritebackPacer* pacer);

  // Set by Start before the thread runs, then the thread's alone (the
  // files are used by nobody else meanwhile: the pager joins first).
  File* journal_ = nullptr;
  File* file_ = nullptr;
  uint32_t page_size_ = 0;
  uint64_t stride_ = 0;
  std::vector<Run> runs_;
  std::thread thread_;
  // Set by the thread as it ends (release); Done reads it from any thread.
  std::atomic<bool> done_{false};
  // Written by the thread, read by Wait after the join.
  Status status_ = kOk;
};

}  // namespace moldar::engine
