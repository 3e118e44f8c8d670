/*
 * Lays page images held in memory over a base file. Write fills the images, Read fetches the
 * base's bytes and then copies overlapping images on top, and length_, taken from the base once
 * and then moved by Write and Truncate, decides where reads end.
 */
#include "engine/journal_view.h"

#include <algorithm>
#include <cstring>

namespace moldar::engine {

JournalView::JournalView(std::unique_ptr<File> base, uint32_t page_size)
    : base_(std::move(base)), page_size_(page_size) {
  if (base_->Size(&length_) != kOk) length_ = 0;
}

Status JournalView::Size(uint64_t* size) {
  *size = length_;
  return kOk;
}

Status JournalView::Read(uint64_t offset, void* buffer, size_t n, size_t* got) {
  *got = 0;
  if (offset >= length_) return kOk;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, length_ - offset));
  auto* out = static_cast<uint8_t*>(buffer);
  size_t from_file = 0;
  RM_TRY(base_->Read(offset, out, want, &from_file));
  // Past the file's end, up to the length the journal gives it: zeros,
  // unless a page of the journal lies there.
  if (from_file < want) std::memset(out + from_file, 0, want - from_file);
  const uint64_t end = offset + want;
  // The division rounds down to include a page that begins before offset: with 4096-byte pages, a
  // read at 5000 starts in page 1, at byte 904 of its image.
  for (auto it = pages_.lower_bound(offset / page_size_); it != pages_.end(); ++it) {
    const uint64_t start = it->first * page_size_;
    if (start >= end) break;
    const uint64_t lo = std::max(start, offset);
    const uint64_t hi = std::min(start + page_size_, end);
    std::memcpy(out + (lo - offset), it->second.data() + (lo - start), static_cast<size_t>(hi - lo));
  }
  *got = want;
  return kOk;
}

Status JournalView::Write(uint64_t offset, const void* data, size_t n) {
  const auto* in = static_cast<const uint8_t*>(data);
  while (n > 0) {
    const uint64_t page = offset / page_size_;
    const size_t at = static_cast<size_t>(offset % page_size_);
    const size_t part = std::min<size_t>(n, page_size_ - at);
    auto it = pages_.find(page);
    if (it == pages_.end()) {
      // The first write to a page starts from its present contents, so a partial write keeps the
      // bytes around it; bytes past length_ stay zero.
      std::vector<uint8_t> image(page_size_);
      size_t got = 0;
      RM_TRY(Read(page * page_size_, image.data(), image.size(), &got));
      it = pages_.emplace(page, std::move(image)).first;
    }
    std::memcpy(it->second.data() + at, in, part);
    in += part;
    offset += part;
    n -= part;
    length_ = std::max(length_, offset);
  }
  return kOk;
}

Status JournalView::Truncate(uint64_t size) {
  length_ = size;
  // Rounds up, so a page the cut runs through keeps its image: with 4096-byte pages, size 8193
  // drops pages from 3 on.
  pages_.erase(pages_.lower_bound((size + page_size_ - 1) / page_size_), pages_.end());
  return kOk;
}

}  // namespace moldar::engine
