// The page cache of one record file, and the transaction that collects
// changed pages until they are committed through the journal.
//
// Pages are read only through their checksums. A page handed out stays
// valid until EndOperation(): the cache never evicts a page touched by the
// operation in progress, nor a changed page before its commit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/background_write.h"
#include "engine/env.h"
#include "engine/journal.h"
#include "engine/page_cipher.h"
#include "engine/page_table.h"
#include "engine/writeback_pacer.h"

namespace moldar::engine {

class Pager {
 public:
  // A commit with at least this many pages nothing committed refers to yet
  // writes them into the file before its frame.
  static constexpr size_t kDirectPages = 64;

  struct Options {
    uint32_t page_size = 4096;
    size_t cache_pages = 4096;
    bool verify_writes = false;  // read back and compare every page written
    Env* env = nullptr;          // starts the helper thread (none: DefaultEnv())
  };

  Pager(File* file, Journal* journal, const Options& options);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  uint32_t PageSize() const { return page_size_; }
  void SetCipher(PageCipher* cipher) { cipher_ = cipher; }
  void SetVerifyWrites(bool on) { verify_writes_ = on; }

  // A page for reading. RM_STATUS_IO_ERROR when it cannot be read or is
  // damaged; a damaged page is never cached.
  Status Read(uint32_t page, const uint8_t** data);
  // A page for changing: read, then part of the transaction.
  Status Write(uint32_t page, uint8_t** data);
  // A page whose old content does not matter (newly allocated): zeroed,
  // part of the transaction. Never fails.
  uint8_t* Fresh(uint32_t page);

  void BeginOperation() {
    ++operation_;
    if (!retired_maps_.empty()) retired_maps_.clear();  // nothing of the last operation points into them now
  }
  void EndOperation() { ++operation_; }

  // Whether reads may take clean pages straight from a read-only view of
  // the file (set for each operation: never while this process holds the
  // writer lock, whose reads go through the cache). A data page read from
  // the file and checked is from then on handed out where the view holds
  // it, also once its frame is reused; pages of other types are remembered
  // as holding no records. Both are forgotten as cached pages are
  // (Invalidate, DropAll, a change of this process's); a file cut under
  // the view is read again from the file.
  void SetMapReads(bool on) { map_reads_ = on; }
  // Rises whenever a read of the view met a page the file had lost: an
  // operation that saw it rise is made again (the view is gone by then).
  // Asking drops a view that met such a page.
  uint64_t MapFaults() {
    MapFaulted();
    return map_fault_events_;
  }
  // Whether page is known to hold no records: read and checked since it
  // last changed, and of another type. A walk through the records passes
  // it without reading it again.
  bool KnownNotData(uint32_t page) const {
    return map_reads_ && page < map_pages_ && ((not_data_[page >> 6] >> (page & 63)) & 1) != 0;
  }
  // The file holds no more than pages pages (its header says so): the
  // view is not read past them.
  void LimitMap(uint32_t pages) { map_pages_ = std::min(map_pages_, pages); }

  size_t DirtyCount() const { return dirty_.size(); }
  size_t Capacity() const { return capacity_; }

  // Seals every changed page with write number commit_number, appends them
  // to the journal as one frame (the commit point) and writes them into the
  // file. *written is false when the commit succeeded but writing into the
  // file failed (the journal then holds the only copy: see Replay).
  Status Commit(uint64_t commit_number, uint32_t file_pages, bool* written);

  // The two halves of Commit, for a transaction over several files: the
  // frame (part of that transaction), then, once the transaction has
  // committed, the pages.
  // Pages at and above committed_pages belong to no committed state yet:
  // when there are many, they go straight into the file (synced before the
  // frame) instead of through the journal.
  Status JournalChanges(uint64_t commit_number, uint32_t file_pages, const TransactionRef* transaction,
                        uint32_t committed_pages = UINT32_MAX);
  void WriteJournaled(bool* written);
  // Instead of WriteJournaled: when the file takes at least min_bytes of
  // the committed pages, a helper thread writes them, reading them back
  // from the journal's last frame, and the pages count as written (no
  // longer changed) at once; pages left for later (DeferJournaled) are
  // written first. False when nothing was started.
  bool WriteJournaledInBackground(uint64_t min_bytes);
  // Instead of WriteJournaled: leaves the committed pages out of the file
  // for now. Their images stay in the journal (and usually in the cache);
  // a cache miss reads them from there, and WriteDeferred writes the newest
  // image of each into the file at once, later. False when that would leave
  // more than max_pages behind, or the file writes must be checked as they
  // go: then nothing was done, and the caller writes the pages.
  bool DeferJournaled(size_t max_pages);
  // After the file could not take committed pages (a full disk): every
  // page of the journal's current epoch is left for later, read from the
  // journal on a cache miss until WriteDeferred gets it into the file.
  Status DeferEveryJournaled();
  size_t DeferredCount() const { return deferred_.size(); }
  // Writes every page left for later into the file (in page order, runs
  // of consecutive pages in one write); then the file's length follows the
  // last frame's. On failure the pages stay left for later.
  Status WriteDeferred();
  bool BackgroundPending() const { return background_ != nullptr; }
  bool BackgroundDone() const { return !background_ || background_->Done(); }
  // Waits for the helper. Whatever could need its pages in the file (a
  // page read from the file, a checkpoint, the next frame, dropping the
  // cache) waits first.
  void JoinBackground();
  // Waits for the helper and ends its work: the first failure of its
  // writes; after success the file's length follows the frame's.
  Status FinishBackground();
  // Replay without dropping the cache: its unchanged pages hold what the
  // frames hold, and its changed ones belong to a batch not yet committed.
  Status ReplayKeepingCache();

  // Forgets every change of the transaction.
  void DropChanges();
  // Forgets a cached page that another process changed (never a changed one).
  void Invalidate(uint32_t page);
  // Page numbers of the changed pages.
  void ChangedPages(std::vector<uint32_t>* pages) const;
  // Forgets every cached page.
  void DropAll();

  // Writes the pages left for later, syncs the file, then starts a new
  // journal epoch.
  Status Checkpoint();

  // Writes the frames of the current journal epoch into the file again
  // (after a failed write following a commit), then checkpoints.
  Status Replay();

  // Counters, for tests and benchmarks.
  uint64_t Reads() const { return reads_; }
  // Data pages handed out from the view from now on (counted once each,
  // until forgotten).
  uint64_t MappedReads() const { return mapped_reads_; }
  // Frames the cache has made (its memory, a page each).
  size_t FramesMade() const { return frames_.size(); }

 private:
  struct Frame {
    uint32_t page = 0;
    uint64_t operation = 0;  // last operation that touched the frame
    bool used = false;
    bool dirty = false;
    bool referenced = false;
    uint8_t* data = nullptr;
  };

  uint32_t Lookup(uint32_t page) {
    uint32_t f = last_frame_ < frames_.size() && frames_[last_frame_].used && frames_[last_frame_].page == page
                     ? last_frame_
                     : table_.Find(page);
    if (f != PageTable::kNone) {
      Frame& fr = frames_[f];
      fr.operation = operation_;
      fr.referenced = true;
      last_frame_ = f;
    }
    return f;
  }
  // Pages at most read in one go by a walk through the file.
  static constexpr uint32_t kReadAheadPages = 32;
  // Pages a walk through a file larger than a quarter of the cache keeps
  // behind it before it reuses their frames.
  static constexpr size_t kStreamKeep = 4 * kReadAheadPages;
  // Unchanged pages a commit writes through to join two runs of changed
  // pages: each write that starts amid the file's cached pages costs the
  // kernel far more than copying a few pages more.
  static constexpr uint32_t kMaxBridgedPages = 16;
  // Frames without changes (at most a sixteenth of the cache) below which
  // the cache grows past its budget, until the transaction commits, instead
  // of sweeping for one to reuse.
  static constexpr size_t kSweepMinClean = 64;

  uint32_t TakeFrame();  // a frame for a new page (may evict)
  // The pages one read should bring in with page: those after it on a walk
  // through the file; in a file the cache can hold whole, the uncached
  // pages around it in its aligned block. Never a cached page, nor one
  // left for later (the journal holds its image).
  struct ReadSpan {
    uint32_t first;
    uint32_t count;
    bool walk;  // along the file, page first
  };
  ReadSpan ReadAheadSpan(uint32_t page);
  // A page the cache does not hold: from the view (in place when allowed
  // and it is a data page) or from the file.
  Status ReadMissing(uint32_t page, const uint8_t** data, bool in_place);
  bool Readable(uint32_t page) const;  // not cached, not left for later
  // Caches the page just read into frame f when it is intact (and can be
  // decrypted); otherwise the frame goes back to the free list.
  bool Admit(uint32_t f, uint32_t page, bool demanded);
  // Enters frame f for page into the table; on an allocation failure the
  // frame goes back to the free list and the failure on to the caller.
  void InsertPage(uint32_t page, uint32_t f);
  void MarkDirty(uint32_t frame);  // never needs memory (TakeFrame made room)
  // Cuts or extends the file to file_pages once pages up to written_end
  // have been written.
  Status FollowFileLength(uint32_t file_pages, uint64_t written_end);
  // Writes the images of consecutive pages from first_page on.
  Status WriteRun(uint32_t first_page, const std::vector<struct iovec>& images);
  // The image of changed page i (sorted) as it goes into the file.
  uint8_t* ImageOf(size_t i) { return cipher_ ? cipher_buffer_.data() + i * page_size_ : frames_[dirty_[i]].data; }
  // Frames of the unchanged pages strictly between pages a and b when every
  // one of them is cached and the gap is short enough to write through;
  // false otherwise.
  bool BridgeGap(uint32_t a, uint32_t b, std::vector<struct iovec>* images) const;

  // Writes the pages handed to it, in rising page order, into the file:
  // runs of consecutive pages in one write (short gaps bridged when
  // asked), the disk started on them every few megabytes. Once a write
  // has failed, the pages after it are not written.
  class RunWriter {
   public:
    RunWriter(Pager* pager, bool bridge) : pager_(pager), bridge_(bridge), pacer_(pager->file_) {}
    void Add(uint32_t page, uint8_t* image);
    // Writes the last run; the first failure.
    Status Finish();
    Status GetStatus() const { return status_; }
    // Where the last page added ends in the file (0: none added).
    uint64_t end() const { return end_; }

   private:
    void WriteOut();
    Pager* pager_;
    bool bridge_;
    WritebackPacer pacer_;
    std::vector<struct iovec> run_;
    uint32_t first_ = 0, last_ = 0;
    uint64_t end_ = 0;
    Status status_ = kOk;
  };

  Env* env_;
  File* file_;
  Journal* journal_;
  uint32_t page_size_;
  size_t capacity_;
  bool verify_writes_;
  PageCipher* cipher_ = nullptr;
  uint64_t operation_ = 1;
  std::vector<Frame> frames_;
  struct ChunkDeleter {
    void operator()(uint8_t* p) const;
  };
  std::vector<std::unique_ptr<uint8_t, ChunkDeleter>> chunks_;
  uint8_t* chunk_next_ = nullptr;  // next unused frame of the last chunk
  size_t chunk_free_ = 0;          // unused frames left in it
  PageTable table_;
  std::vector<uint32_t> dirty_;  // frames in the transaction
  std::vector<uint32_t> free_;   // frames holding no page
  size_t hand_ = 0;
  std::vector<uint8_t> cipher_buffer_;
  uint64_t reads_ = 0;
  uint64_t known_size_ = UINT64_MAX;                    // the file's length, when known
  uint32_t last_frame_ = UINT32_MAX;                    // frame of the page looked up last
  uint32_t last_miss_ = UINT32_MAX - 1;                 // last page a miss read from the file
  bool last_miss_walkable_ = false;                     // it held records or index entries
  uint64_t stream_file_pages_ = 0;                      // the file's length in pages, once a walk asked
  std::deque<std::pair<uint32_t, uint32_t>> streamed_;  // frame and page, oldest first
  uint32_t journaled_pages_ = 0;                        // file length of the last frame written
  std::vector<char> written_;                           // per changed page (sorted): already in the file
  std::unique_ptr<BackgroundWrite> background_;         // pages of the last commit on their way
  uint32_t background_file_pages_ = 0;                  // its frame's file length
  uint64_t background_end_ = 0;                         // the end of its last page in the file
  // Committed pages the file does not hold yet: where the newest image of
  // each lies in the journal's current epoch.
  std::unordered_map<uint32_t, uint64_t> deferred_;
  // The view of the file (see SetMapReads).
  std::unique_ptr<FileMap> map_;
  std::vector<std::unique_ptr<FileMap>> retired_maps_;  // dropped during an operation: unmapped at the next
  uint32_t map_pages_ = 0;                              // pages of the view the file is known to hold
  uint32_t map_span_ = 0;                               // pages the view spans
  uint64_t map_faults_ = 0;                             // the view's Faults() when it was made
  uint64_t map_fault_events_ = 0;                       // views dropped for a fault
  uint64_t mapped_reads_ = 0;
  bool map_reads_ = false;
  bool map_refused_ = false;        // the file cannot be mapped: read it (tried again after DropAll)
  std::vector<uint64_t> in_map_;    // a bit per page: a data page checked, handed out from the view
  std::vector<uint64_t> not_data_;  // a bit per page: checked, and not a data page
  bool InMap(uint32_t page) const { return page < map_pages_ && ((in_map_[page >> 6] >> (page & 63)) & 1) != 0; }
  void ForgetInMap(uint32_t page) {
    if (page >= map_span_) return;
    in_map_[page >> 6] &= ~(uint64_t{1} << (page & 63));
    not_data_[page >> 6] &= ~(uint64_t{1} << (page & 63));
  }
  // Whether the view holds page, making the view first when there is none.
  bool MapCovers(uint32_t page);
  // The view is no longer read; unmapped once the operation is over.
  void DropMap();
  // Whether the view met a page the file had lost since it was made: then
  // it is dropped.
  bool MapFaulted();
  // Reads the image of a page left for later from the journal into frame f.
  bool ReadDeferred(uint32_t f, uint32_t page, uint64_t offset);
  // Forgets the pages of the transaction being committed from those left
  // for later: its own images are newer.
  void ForgetDeferredOfChanges();
};

}  // namespace moldar::engine
