/*
 * Copies page images from the journal to their places in the record file on a separate thread.
 * Start stores the job and launches Work, which takes the runs in order, copies each in chunks
 * through one buffer, and stops at the first failure. Wait joins the thread before reading the
 * status.
 */
#include "engine/background_write.h"

#include <algorithm>

#include "engine/writeback_pacer.h"

namespace moldar::engine {

namespace {

// Images read back from the journal in one go.
constexpr uint32_t kChunkPages = 256;

}  // namespace

BackgroundWrite::~BackgroundWrite() { Wait(); }

bool BackgroundWrite::Start(Env* env, File* journal, File* file, uint32_t page_size, uint64_t stride,
                            std::vector<Run> runs) {
  journal_ = journal;
  file_ = file;
  page_size_ = page_size;
  stride_ = stride;
  runs_ = std::move(runs);
  done_.store(false, std::memory_order_relaxed);
  return env->StartThread([this] { Work(); }, &thread_);
}

Status BackgroundWrite::Wait() {
  // A repeated call finds nothing to join and returns the same status.
  if (thread_.joinable()) thread_.join();
  return status_;
}

void BackgroundWrite::Work() {
  std::vector<uint8_t> buffer(static_cast<size_t>(stride_) * kChunkPages);
  std::vector<struct iovec> iov;
  iov.reserve(kChunkPages);
  // As a commit written on the caller's thread does, so that the
  // checkpoint's sync finds the pages mostly written.
  WritebackPacer pacer(file_);
  Status s = kOk;
  for (const Run& run : runs_) {
    s = CopyRun(run, &buffer, &iov, &pacer);
    if (s != kOk) break;
  }
  if (s == kOk) pacer.Finish();
  status_ = s;
  done_.store(true, std::memory_order_release);
}

Status BackgroundWrite::CopyRun(const Run& run, std::vector<uint8_t>* buffer, std::vector<struct iovec>* iov,
                                WritebackPacer* pacer) {
  for (uint32_t done = 0; done < run.pages;) {
    const uint32_t k = std::min(kChunkPages, run.pages - done);
    const uint64_t from = run.journal_offset + static_cast<uint64_t>(done) * stride_;
    // Stops at the end of the last image without the gap behind it: 3 pages of 4096 at stride 4120
    // take 2 * 4120 + 4096 = 12336 bytes.
    const size_t bytes = static_cast<size_t>(k - 1) * stride_ + page_size_;
    size_t got = 0;
    RM_TRY(journal_->Read(from, buffer->data(), bytes, &got));
    if (got != bytes) return RM_STATUS_IO_ERROR;
    iov->clear();
    // Picks out the pages and skips the gaps, so one write puts them side by side in the file.
    for (uint32_t i = 0; i < k; ++i) iov->push_back({buffer->data() + i * stride_, page_size_});
    // Widened to 64 bits first, as the byte offset can exceed 32 bits.
    const uint64_t to = (static_cast<uint64_t>(run.first_page) + done) * page_size_;
    RM_TRY(file_->WriteV(to, iov->data(), static_cast<int>(k)));
    pacer->Wrote(to, static_cast<uint64_t>(k) * page_size_);
    done += k;
  }
  return kOk;
}

}  // namespace moldar::engine
