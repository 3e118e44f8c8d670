#include "engine/pager.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "engine/byte_io.h"
#include "engine/page_format.h"

namespace moldar::engine {

namespace {

// Frames come in chunks: small ones while the cache is small, then blocks
// of 2 MiB aligned to 2 MiB that the kernel may back with huge pages, so
// that random access over a large cache does not miss the TLB on nearly
// every page.
constexpr size_t kSmallChunkFrames = 32;
constexpr size_t kHugeChunkBytes = size_t{2} << 20;
constexpr size_t kSmallChunksUpTo = size_t{4} << 20;  // bytes of frames

uint8_t* AllocateChunk(size_t bytes, bool huge) {
  if (!huge) return static_cast<uint8_t*>(std::malloc(bytes));
  void* p = std::aligned_alloc(kHugeChunkBytes, bytes);
  if (p) madvise(p, bytes, MADV_HUGEPAGE);  // a hint: failure changes nothing
  return static_cast<uint8_t*>(p);
}

}  // namespace

void Pager::ChunkDeleter::operator()(uint8_t* p) const { std::free(p); }

Pager::Pager(File* file, Journal* journal, const Options& options)
    : env_(options.env ? options.env : DefaultEnv()),
      file_(file),
      journal_(journal),
      page_size_(options.page_size),
      capacity_(std::max<size_t>(options.cache_pages, 64)),
      verify_writes_(options.verify_writes) {
  frames_.reserve(capacity_);
}

Pager::~Pager() { JoinBackground(); }

uint32_t Pager::TakeFrame() {
  if (!free_.empty()) {
    uint32_t f = free_.back();
    free_.pop_back();
    return f;
  }
  // A walk through a large file reuses the frames of the pages it has
  // passed instead of filling the whole cache with pages read once.
  while (streamed_.size() > kStreamKeep) {
    const auto [f, page] = streamed_.front();
    streamed_.pop_front();
    Frame& fr = frames_[f];
    if (fr.used && fr.page == page && !fr.dirty && fr.operation != operation_) {
      table_.Erase(fr.page);
      fr.used = false;
      return f;
    }
  }
  // Only while enough frames hold no changes is one worth looking for: a
  // sweep finds one in about n / (unchanged frames) steps, and a
  // transaction larger than the cache would otherwise sweep every frame
  // for each new page it makes.
  if (frames_.size() >= capacity_ &&
      frames_.size() - std::min(frames_.size(), dirty_.size()) > std::min(kSweepMinClean, capacity_ / 16)) {
    const size_t n = frames_.size();
    for (size_t step = 0; step < 2 * n; ++step) {
      size_t f = hand_;
      hand_ = (hand_ + 1) % n;
      Frame& fr = frames_[f];
      if (!fr.used || fr.dirty || fr.operation == operation_) continue;
      if (fr.referenced) {
        fr.referenced = false;
        continue;
      }
      table_.Erase(fr.page);
      fr.used = false;
      return static_cast<uint32_t>(f);
    }
    // Every frame is changed or in use by this operation: grow past the
    // budget until the transaction commits.
  }
  // Everything a new frame needs is had before anything changes, and with
  // it room for the frame in the lists of free and changed frames, so that
  // forgetting changes or pages never needs memory.
  const size_t frames = frames_.size() + 1;
  if (frames > frames_.capacity()) frames_.reserve(std::max(frames, 2 * frames_.capacity()));
  if (frames > free_.capacity()) free_.reserve(frames_.capacity());
  if (frames > dirty_.capacity()) dirty_.reserve(frames_.capacity());
  if (chunk_free_ == 0) {
    const bool huge = frames_.size() * page_size_ >= kSmallChunksUpTo;
    const size_t count = huge ? kHugeChunkBytes / page_size_ : kSmallChunkFrames;
    chunks_.reserve(chunks_.size() + 1);
    std::unique_ptr<uint8_t, ChunkDeleter> chunk(AllocateChunk(count * page_size_, huge));
    if (!chunk) throw std::bad_alloc();
    chunk_next_ = chunk.get();
    chunks_.push_back(std::move(chunk));
    chunk_free_ = count;
  }
  Frame fr;
  fr.data = chunk_next_;
  chunk_next_ += page_size_;
  --chunk_free_;
  frames_.push_back(fr);
  return static_cast<uint32_t>(frames_.size() - 1);
}

bool Pager::Readable(uint32_t page) const {
  return table_.Find(page) == PageTable::kNone && (deferred_.empty() || deferred_.count(page) == 0);
}

Pager::ReadSpan Pager::ReadAheadSpan(uint32_t page) {
  const uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kReadAheadPages, capacity_ / 16));
  if (page == 0 || limit <= 1) return {page, 1, false};
  if (page == last_miss_ + 1 && last_miss_walkable_) {
    // A walk through the file: the pages after this one come along.
    uint32_t run = 1;
    while (run < limit && page + run > page && Readable(page + run)) ++run;
    return {page, run, true};
  }
  // A miss elsewhere in a file the cache can hold whole, with room to
  // spare: its neighbours of the same aligned block come along, since a
  // first pass over the file (a search, a walk along a key, the first
  // operations of a batch) will want them soon, and one read of a block
  // costs the kernel little more than a read of one page.
  if (stream_file_pages_ == 0) {
    uint64_t size = 0;
    stream_file_pages_ = file_->Size(&size) == kOk ? size / page_size_ : 1;
  }
  const size_t unused = free_.size() + (capacity_ - std::min(capacity_, frames_.size()));
  if (stream_file_pages_ > capacity_ || unused < 2 * static_cast<size_t>(limit)) return {page, 1, false};
  const uint32_t block = page - page % limit;
  const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{block} + limit, stream_file_pages_));
  uint32_t first = page;
  while (first > block && first - 1 > 0 && Readable(first - 1)) --first;
  uint32_t last = page + 1;
  while (last < end && Readable(last)) ++last;
  return {first, last - first, false};
}

bool Pager::Admit(uint32_t f, uint32_t page, bool demanded) {
  Frame& fr = frames_[f];
  if (!PageIntact(fr.data, page_size_, page) || ((fr.data[kPageFlags] & kPageFlagEncrypted) && !cipher_)) {
    free_.push_back(f);
    return false;
  }
  InsertPage(page, f);
  if (fr.data[kPageFlags] & kPageFlagEncrypted) cipher_->Decrypt(page, fr.data, page_size_);
  fr.used = true;
  fr.dirty = false;
  fr.page = page;
  // Pages read ahead are the first to go again when nobody asks for them.
  fr.operation = demanded ? operation_ : 0;
  fr.referenced = demanded;
  return true;
}

bool Pager::MapCovers(uint32_t page) {
  if (map_refused_ || cipher_ != nullptr) return false;
  if (!map_) {
    uint64_t size = 0;
    if (file_->Size(&size) != kOk || size < page_size_) return false;
    // Room for the file to grow without a new view: twice its length, at
    // least 64 MiB, within the page numbers there are. Only address space:
    // nothing past the file is ever read.
    const uint64_t span =
        std::min<uint64_t>(std::max<uint64_t>(2 * size, uint64_t{64} << 20) / page_size_, UINT32_MAX - 1);
    in_map_.assign((span + 63) / 64, 0);
    not_data_.assign((span + 63) / 64, 0);
    if (file_->Map(span * page_size_, &map_) != kOk) {
      map_.reset();
      map_refused_ = true;
      return false;
    }
    map_span_ = static_cast<uint32_t>(span);
    map_pages_ = static_cast<uint32_t>(std::min<uint64_t>(size / page_size_, span));
    map_faults_ = map_->Faults();
  }
  if (page < map_pages_) return true;
  if (page >= map_span_) return false;
  // Past what the file held when last asked: it may have grown since.
  uint64_t size = 0;
  if (file_->Size(&size) != kOk) return false;
  map_pages_ = static_cast<uint32_t>(std::min<uint64_t>(size / page_size_, map_span_));
  return page < map_pages_;
}

void Pager::DropMap() {
  if (!map_) return;
  retired_maps_.reserve(retired_maps_.size() + 1);
  retired_maps_.push_back(std::move(map_));
  map_pages_ = 0;
  map_span_ = 0;
  in_map_.clear();
  not_data_.clear();
}

bool Pager::MapFaulted() {
  if (!map_ || map_->Faults() == map_faults_) return false;
  ++map_fault_events_;
  DropMap();
  return true;
}

Status Pager::Read(uint32_t page, const uint8_t** data) {
  if (map_reads_ && InMap(page)) {
    *data = map_->Data() + static_cast<uint64_t>(page) * page_size_;
    return kOk;
  }
  uint32_t f = Lookup(page);
  if (f != PageTable::kNone) {
    *data = frames_[f].data;
    return kOk;
  }
  return ReadMissing(page, data, map_reads_);
}

Status Pager::ReadMissing(uint32_t page, const uint8_t** data, bool in_place) {
  // The file may not hold the last commit's pages yet.
  JoinBackground();
  if (!deferred_.empty()) {
    const auto it = deferred_.find(page);
    if (it != deferred_.end()) {
      const uint32_t frame = TakeFrame();
      if (!ReadDeferred(frame, page, it->second)) return RM_STATUS_IO_ERROR;
      *data = frames_[frame].data;
      return kOk;
    }
  }
  const ReadSpan span = ReadAheadSpan(page);
  uint32_t first = span.first, run = span.count;
  uint32_t at = page - first;  // the demanded page's place in the span
  if (run > 1 && stream_file_pages_ == 0) {
    uint64_t size = 0;
    stream_file_pages_ = file_->Size(&size) == kOk ? size / page_size_ : 1;
  }
  const bool stream = span.walk && run > 1 && stream_file_pages_ > capacity_ / 4;
  uint32_t taken[kReadAheadPages];
  struct iovec iov[kReadAheadPages];
  for (uint32_t i = 0; i < run; ++i) {
    try {
      taken[i] = TakeFrame();
    } catch (...) {
      if (i == 0) throw;
      // No memory for more frames: read fewer pages ahead; without room for
      // the pages before the demanded one, read it alone.
      if (i <= at) {
        for (uint32_t k = 1; k < i; ++k) free_.push_back(taken[k]);
        first = page;
        at = 0;
        run = 1;
      } else {
        run = i;
      }
      break;
    }
    iov[i] = {frames_[taken[i]].data, page_size_};
  }
  size_t got = 0;
  ++reads_;
  Status s = run == 1 ? file_->Read(static_cast<uint64_t>(first) * page_size_, iov[0].iov_base, page_size_, &got)
                      : file_->ReadV(static_cast<uint64_t>(first) * page_size_, iov, static_cast<int>(run), &got);
  if (s != kOk) got = 0;
  const size_t whole = got / page_size_;
  last_miss_ = first + static_cast<uint32_t>(std::max<size_t>(whole, at + 1)) - 1;
  bool demanded = false;
  for (uint32_t i = 0; i < run; ++i) {
    if (i >= whole) {
      free_.push_back(taken[i]);
    } else if (Admit(taken[i], first + i, i == at)) {
      if (i == at) demanded = true;
      if (stream) streamed_.push_back({taken[i], first + i});
    }
  }
  if (!demanded) return RM_STATUS_IO_ERROR;
  // The data pages just read and checked are what the view holds too: from
  // now on they are taken from it, also once the cache has let their
  // frames go (a walk through a large file reuses them behind it).
  if (in_place && whole > 0 && MapCovers(first + static_cast<uint32_t>(whole) - 1)) {
    for (uint32_t i = 0; i < whole; ++i) {
      const uint32_t p = first + i;
      const uint32_t fi = table_.Find(p);
      if (fi != taken[i] || p >= map_pages_) continue;
      if (PageTypeOf(frames_[fi].data) == kPageData) {
        in_map_[p >> 6] |= uint64_t{1} << (p & 63);
        ++mapped_reads_;
      } else {
        not_data_[p >> 6] |= uint64_t{1} << (p & 63);
      }
    }
  }
  // Only walks over records and index leaves read ahead; the header and
  // the definition, read in a row at every open, do not.
  const uint8_t type = PageTypeOf(frames_[taken[at]].data);
  last_miss_walkable_ = type == kPageData || type == kPageVariable || type == kPageLeaf;
  *data = frames_[taken[at]].data;
  return kOk;
}

void Pager::InsertPage(uint32_t page, uint32_t f) {
  try {
    table_.Insert(page, f);
  } catch (...) {
    free_.push_back(f);  // room kept by TakeFrame
    throw;
  }
}

void Pager::MarkDirty(uint32_t f) {
  Frame& fr = frames_[f];
  if (!fr.dirty) {
    fr.dirty = true;
    dirty_.push_back(f);
  }
  ForgetInMap(fr.page);  // the view holds what the file holds, not this
}

Status Pager::Write(uint32_t page, uint8_t** data) {
  // Never a page of the view: a page to change lives in the cache.
  const uint8_t* p = nullptr;
  const uint32_t f = Lookup(page);
  if (f != PageTable::kNone) {
    p = frames_[f].data;
  } else {
    RM_TRY(ReadMissing(page, &p, false));
  }
  MarkDirty(table_.Find(page));
  *data = const_cast<uint8_t*>(p);
  return kOk;
}

uint8_t* Pager::Fresh(uint32_t page) {
  uint32_t f = Lookup(page);
  if (f == PageTable::kNone) {
    f = TakeFrame();
    InsertPage(page, f);
    Frame& fr = frames_[f];
    fr.used = true;
    fr.dirty = false;
    fr.page = page;
    fr.operation = operation_;
    fr.referenced = true;
  }
  std::memset(frames_[f].data, 0, page_size_);
  MarkDirty(f);
  return frames_[f].data;
}

Status Pager::WriteRun(uint32_t first_page, const std::vector<struct iovec>& images) {
  if (images.empty()) return kOk;
  const uint64_t offset = static_cast<uint64_t>(first_page) * page_size_;
  RM_TRY(file_->WriteV(offset, images.data(), static_cast<int>(images.size())));
  if (verify_writes_) {
    std::vector<uint8_t> back(page_size_);
    for (size_t k = 0; k < images.size(); ++k) {
      size_t got = 0;
      RM_TRY(file_->Read(offset + k * page_size_, back.data(), page_size_, &got));
      if (got != page_size_ || std::memcmp(back.data(), images[k].iov_base, page_size_) != 0) {
        return RM_STATUS_IO_ERROR;
      }
    }
  }
  return kOk;
}

bool Pager::BridgeGap(uint32_t a, uint32_t b, std::vector<struct iovec>* images) const {
  // A cached page that is not changed holds what the file holds (pages that
  // fail their checksum are never cached), so writing it again changes
  // nothing, not even when the write is torn. Encrypted files keep
  // plaintext in the cache: no bridging there.
  if (cipher_ || b <= a + 1 || b - a - 1 > kMaxBridgedPages) return false;
  const size_t before = images->size();
  for (uint32_t p = a + 1; p < b; ++p) {
    const uint32_t f = table_.Find(p);
    if (f == PageTable::kNone || frames_[f].dirty) {
      images->resize(before);
      return false;
    }
    images->push_back({frames_[f].data, page_size_});
  }
  return true;
}

void Pager::RunWriter::Add(uint32_t page, uint8_t* image) {
  if (status_ != kOk) return;
  if (!run_.empty() && last_ + 1 != page && !(bridge_ && pager_->BridgeGap(last_, page, &run_))) WriteOut();
  if (status_ != kOk) return;
  if (run_.empty()) first_ = page;
  run_.push_back({image, pager_->page_size_});
  last_ = page;
  end_ = (static_cast<uint64_t>(page) + 1) * pager_->page_size_;
}

void Pager::RunWriter::WriteOut() {
  if (run_.empty() || status_ != kOk) return;
  status_ = pager_->WriteRun(first_, run_);
  pacer_.Wrote(static_cast<uint64_t>(first_) * pager_->page_size_, run_.size() * pager_->page_size_);
  run_.clear();
}

Status Pager::RunWriter::Finish() {
  WriteOut();
  if (status_ == kOk) pacer_.Finish();
  return status_;
}

Status Pager::Commit(uint64_t commit_number, uint32_t file_pages, bool* written) {
  *written = true;
  if (dirty_.empty()) return kOk;
  RM_TRY(JournalChanges(commit_number, file_pages, nullptr));
  WriteJournaled(written);
  return kOk;
}

Status Pager::JournalChanges(uint64_t commit_number, uint32_t file_pages, const TransactionRef* transaction,
                             uint32_t committed_pages) {
  JoinBackground();
  std::sort(dirty_.begin(), dirty_.end(), [this](uint32_t a, uint32_t b) { return frames_[a].page < frames_[b].page; });
  const size_t n = dirty_.size();
  if (cipher_) cipher_buffer_.resize(n * page_size_);
  std::vector<Journal::PageImage> images;
  images.reserve(n);
  written_.assign(n, 0);
  size_t fresh = 0;
  for (size_t i = 0; i < n; ++i) fresh += frames_[dirty_[i]].page >= committed_pages;
  const bool direct = fresh >= kDirectPages;
  // The disk starts on them as they go, so that the sync before the frame
  // has little left to wait for.
  RunWriter direct_writes(this, false);
  for (size_t i = 0; i < n; ++i) {
    Frame& fr = frames_[dirty_[i]];
    Store64(fr.data + kPageWriteNumber, commit_number);
    fr.data[kPageFlags] = 0;
    SealPage(fr.data, page_size_, fr.page);
    const uint8_t* image = fr.data;
    if (cipher_) {
      uint8_t* out = cipher_buffer_.data() + i * page_size_;
      cipher_->Encrypt(fr.page, fr.data, out, page_size_);
      image = out;
    }
    if (direct && fr.page >= committed_pages) {
      // Nothing committed refers to this page yet: into the file at once.
      direct_writes.Add(fr.page, ImageOf(i));
      written_[i] = 1;
      if (!deferred_.empty()) deferred_.erase(fr.page);  // this image is newer
    } else {
      images.push_back({fr.page, image});
    }
  }
  if (direct) {
    Status s = direct_writes.Finish();
    if (s == kOk) s = file_->Sync();  // before the frame that makes them part of the file
    known_size_ = UINT64_MAX;
    RM_TRY(s);
  }
  RM_TRY(journal_->Commit(commit_number, file_pages, images, transaction));
  journaled_pages_ = file_pages;
  return kOk;
}

void Pager::WriteJournaled(bool* written) {
  *written = true;
  const size_t n = dirty_.size();
  if (n == 0) return;
  const uint32_t file_pages = journaled_pages_;
  // Pages left for later go first, but for those this commit changed again.
  Status s = kOk;
  if (!deferred_.empty()) {
    ForgetDeferredOfChanges();
    s = WriteDeferred();
  }
  // The disk starts on them every few megabytes, so that a checkpoint's
  // sync finds them mostly written.
  if (s == kOk) {
    RunWriter writes(this, true);
    for (size_t i = 0; i < n && writes.GetStatus() == kOk; ++i) {
      if (i < written_.size() && written_[i]) continue;  // written before the frame
      writes.Add(frames_[dirty_[i]].page, ImageOf(i));
    }
    s = writes.Finish();
  }
  written_.clear();
  if (s == kOk) s = FollowFileLength(file_pages, (static_cast<uint64_t>(frames_[dirty_[n - 1]].page) + 1) * page_size_);
  for (uint32_t f : dirty_) frames_[f].dirty = false;
  dirty_.clear();
  if (s != kOk) *written = false;
}

Status Pager::FollowFileLength(uint32_t file_pages, uint64_t written_end) {
  // The file's length follows the header's allocated pages.
  const uint64_t target = static_cast<uint64_t>(file_pages) * page_size_;
  if (known_size_ == UINT64_MAX && file_->Size(&known_size_) != kOk) known_size_ = UINT64_MAX;
  const uint64_t size = known_size_ == UINT64_MAX ? UINT64_MAX : std::max(known_size_, written_end);
  Status s = kOk;
  if (size != target) {
    if (target < size) DropMap();  // nothing past the new end may be read from it
    s = file_->Truncate(target);
  }
  known_size_ = s == kOk ? target : UINT64_MAX;
  return s;
}

bool Pager::WriteJournaledInBackground(uint64_t min_bytes) {
  const size_t n = dirty_.size();
  if (n == 0 || verify_writes_ || background_ || journal_->GetFile() == nullptr) return false;
  // The frame holds the changed pages not yet in the file, in page order.
  std::vector<BackgroundWrite::Run> runs;
  uint64_t image = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i < written_.size() && written_[i]) continue;
    const uint32_t page = frames_[dirty_[i]].page;
    if (!runs.empty() && runs.back().first_page + runs.back().pages == page) {
      ++runs.back().pages;
    } else {
      runs.push_back({page, 1, journal_->LastImages() + image * journal_->ImageStride()});
    }
    ++image;
  }
  if (image == 0 || image * page_size_ < min_bytes) return false;
  if (!deferred_.empty()) {
    // Older images than the helper's: into the file before it starts.
    ForgetDeferredOfChanges();
    if (WriteDeferred() != kOk) return false;
  }
  auto helper = std::make_unique<BackgroundWrite>();
  if (!helper->Start(env_, journal_->GetFile(), file_, page_size_, journal_->ImageStride(), std::move(runs))) {
    return false;
  }
  background_ = std::move(helper);
  background_file_pages_ = journaled_pages_;
  background_end_ = (static_cast<uint64_t>(frames_[dirty_[n - 1]].page) + 1) * page_size_;
  written_.clear();
  for (uint32_t f : dirty_) frames_[f].dirty = false;
  dirty_.clear();
  return true;
}

bool Pager::DeferJournaled(size_t max_pages) {
  const size_t n = dirty_.size();
  if (n == 0 || verify_writes_ || journal_->GetFile() == nullptr) return false;
  size_t added = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i < written_.size() && written_[i]) continue;
    added += deferred_.count(frames_[dirty_[i]].page) == 0;
  }
  if (deferred_.size() + added > max_pages) return false;
  // The frame holds the changed pages not yet in the file, in page order.
  uint64_t image = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i < written_.size() && written_[i]) continue;
    deferred_[frames_[dirty_[i]].page] = journal_->LastImages() + image * journal_->ImageStride();
    ++image;
  }
  written_.clear();
  for (uint32_t f : dirty_) frames_[f].dirty = false;
  dirty_.clear();
  return true;
}

Status Pager::DeferEveryJournaled() {
  JoinBackground();
  std::map<uint32_t, uint64_t> images;
  RM_TRY(journal_->CommittedImages(&images));
  if (images.empty()) return RM_STATUS_IO_ERROR;
  deferred_.clear();
  deferred_.insert(images.begin(), images.end());
  known_size_ = UINT64_MAX;  // the failed writes may have changed its length
  return kOk;
}

void Pager::ForgetDeferredOfChanges() {
  for (uint32_t f : dirty_) deferred_.erase(frames_[f].page);
}

bool Pager::ReadDeferred(uint32_t f, uint32_t page, uint64_t offset) {
  size_t got = 0;
  ++reads_;
  if (journal_->GetFile() == nullptr || journal_->GetFile()->Read(offset, frames_[f].data, page_size_, &got) != kOk ||
      got != page_size_) {
    free_.push_back(f);
    return false;
  }
  return Admit(f, page, true);
}

Status Pager::WriteDeferred() {
  if (deferred_.empty()) return kOk;
  std::vector<std::pair<uint32_t, uint64_t>> pages(deferred_.begin(), deferred_.end());
  std::sort(pages.begin(), pages.end());
  // A page cached unchanged holds its newest image (plaintext where the
  // file is encrypted, so there the image is read back from the journal,
  // as it is for a page the transaction at hand has changed again).
  auto cached_image = [this](uint32_t page) -> uint8_t* {
    const uint32_t f = table_.Find(page);
    return !cipher_ && f != PageTable::kNone && !frames_[f].dirty ? frames_[f].data : nullptr;
  };
  size_t from_journal = 0;
  for (const auto& [page, offset] : pages) from_journal += cached_image(page) == nullptr;
  std::vector<uint8_t> buffer(from_journal * page_size_);
  size_t next = 0;
  Status s = kOk;
  RunWriter writes(this, true);
  for (const auto& [page, offset] : pages) {
    if (page >= journaled_pages_) break;  // cut off by a later commit
    uint8_t* image = cached_image(page);
    if (!image) {
      image = buffer.data() + next++ * page_size_;
      size_t got = 0;
      s = journal_->GetFile()->Read(offset, image, page_size_, &got);
      if (s == kOk && (got != page_size_ || !PageIntact(image, page_size_, page))) s = RM_STATUS_IO_ERROR;
      if (s != kOk) break;
    }
    writes.Add(page, image);
    if (writes.GetStatus() != kOk) break;
  }
  const Status w = writes.Finish();
  if (s == kOk) s = w;
  if (s == kOk) s = FollowFileLength(journaled_pages_, writes.end());
  if (s == kOk) deferred_.clear();
  return s;
}

void Pager::JoinBackground() {
  if (background_) background_->Wait();
}

Status Pager::FinishBackground() {
  if (!background_) return kOk;
  Status s = background_->Wait();
  background_.reset();
  if (s == kOk) s = FollowFileLength(background_file_pages_, background_end_);
  return s;
}

void Pager::DropChanges() {
  for (uint32_t f : dirty_) {
    Frame& fr = frames_[f];
    table_.Erase(fr.page);
    fr.used = false;
    fr.dirty = false;
    free_.push_back(f);
  }
  dirty_.clear();
}

void Pager::Invalidate(uint32_t page) {
  ForgetInMap(page);
  const uint32_t f = table_.Find(page);
  if (f == PageTable::kNone || frames_[f].dirty) return;
  table_.Erase(page);
  frames_[f].used = false;
  free_.push_back(f);
}

void Pager::ChangedPages(std::vector<uint32_t>* pages) const {
  pages->clear();
  for (uint32_t f : dirty_) pages->push_back(frames_[f].page);
}

void Pager::DropAll() {
  JoinBackground();
  DropMap();  // its length may be the file's no longer
  map_refused_ = false;
  known_size_ = UINT64_MAX;
  stream_file_pages_ = 0;
  streamed_.clear();
  table_.Clear();
  free_.clear();
  for (size_t f = 0; f < frames_.size(); ++f) {
    frames_[f].used = false;
    frames_[f].dirty = false;
    free_.push_back(static_cast<uint32_t>(f));
  }
  dirty_.clear();
}

Status Pager::Checkpoint() {
  JoinBackground();
  RM_TRY(WriteDeferred());
  RM_TRY(file_->Sync());
  return journal_->Restart();
}

Status Pager::ReplayKeepingCache() {
  JoinBackground();
  DropMap();  // the replay may cut the file
  known_size_ = UINT64_MAX;
  RM_TRY(journal_->ReplayInto(file_));
  deferred_.clear();  // every frame is in the file now
  Checkpoint();       // when it fails the journal still holds everything
  return kOk;
}

Status Pager::Replay() {
  DropAll();
  RM_TRY(journal_->ReplayInto(file_));
  deferred_.clear();  // every frame is in the file now
  Checkpoint();       // when it fails the journal still holds everything
  return kOk;
}

}  // namespace moldar::engine
