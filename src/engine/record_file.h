// An open record file: its file and journal, page cache, header and
// definition, records and B+trees, and the transactions that change them.
// One RecordFile serves every handle of this process on the same file.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/env.h"
#include "engine/file_context.h"
#include "engine/journal.h"
#include "engine/key_entry.h"
#include "engine/pager.h"
#include "engine/record_store.h"
#include "engine/shared_state.h"

namespace moldar::engine {

struct EngineSettings {
  size_t cache_bytes = 200u << 20;      // page cache of each open file (filled as needed)
  uint64_t journal_limit = 64u << 20;   // checkpoint when the journal passes this
  uint64_t journal_prefill = 4u << 20;  // zeros written into a new journal
  // A commit that writes at least this many bytes of pages into the file
  // writes them from a helper thread while the caller goes on.
  uint64_t background_write_bytes = 8u << 20;
  // While no other process has the file, commits leave their pages out of
  // the file (the journal holds them) until this many pages wait, the
  // journal checkpoints, the file is closed, it has been idle a moment or
  // another process asks for it. 0: every commit writes its pages at once.
  size_t deferred_pages = 1024;
};

class RecordFile {
 public:
  // Opens an existing file (recovering it from its journal first).
  // exclusive: no other process may have the file open meanwhile.
  static Status Open(Env* env, const std::string& path, bool write, bool exclusive, const EngineSettings& settings,
                     std::unique_ptr<RecordFile>* out);
  // Creates a file from a FileSpec. replace: an existing file is replaced.
  static Status Create(Env* env, const std::string& path, const uint8_t* file_spec, size_t length, bool replace);

  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& Path() const { return path_; }
  FileIdentity Identity() const { return file_->Identity(); }
  FileOwner Owner() const { return file_->Owner(); }
  const FileDefinition& Def() const { return def_; }
  const FileHeader& Header() const { return header_; }
  // Changes whenever records or trees change (cached positions are then
  // looked up again).
  uint64_t ChangeCounter() const { return change_counter_; }
  bool Writable() const { return writable_; }
  bool Broken() const { return broken_; }

  // Takes write access (the file was opened for reading only).
  Status EnsureWritable();
  // Holds the file alone from now on (85 when another process has it).
  Status MakeExclusive();

  // Sharing with other processes. A reading operation runs between
  // BeginRead and EndRead and is made again when EndRead answers false
  // (another process changed the file meanwhile). A writing operation holds
  // the writer lock, taken by BeginWrite; ReleaseWriter lets go of it
  // unless changes are pending (an accelerated batch, a transaction).
  Status BeginRead();
  bool EndRead();
  // After a read a writer overtook (EndRead false): waits a little, longer
  // the more often it happened, so that the next try lands between two
  // commits. False once reads have been retried for as long as a writer
  // waits for the file (then 85).
  bool RetryRead(int attempt, uint64_t first_try_micros);
  Status BeginWrite();
  void ReleaseWriter();
  bool HoldingWriter() const { return holding_writer_; }
  // Whether another process may change the file while this one reads.
  bool SharedReads() const { return shared_ != nullptr && !holding_writer_; }
  // A batch held past this long without a write is committed and the
  // writer lock let go (by the engine's idle flusher); also when another
  // process asks for the lock.
  bool ShouldHandOver(uint64_t now_micros) const;

  // Record locks of this process (its handles never conflict with each
  // other): 0, RM_STATUS_RECORD_IN_USE when another process holds the
  // record and wait is false, RM_STATUS_DEADLOCK when waiting would never
  // end. Counted: each LockRecord needs its UnlockRecord.
  Status LockRecord(uint32_t address, bool wait);
  void UnlockRecord(uint32_t address);
  // RM_STATUS_RECORD_IN_USE when another process holds the record locked.
  Status CheckNotLockedByOther(uint32_t address);

  // Page pointers obtained between Begin and End stay valid. Reads take
  // clean pages from the file's view unless this process holds the writer
  // lock.
  void BeginOperation() {
    pager_->BeginOperation();
    pager_->SetMapReads(!holding_writer_);
  }
  // Whether reads may meet pages of the file's view, and how often the view
  // met a page the file had lost (an operation that saw it rise is made
  // again).
  bool MapReads() const { return !holding_writer_; }
  uint64_t MapFaults() { return pager_->MapFaults(); }
  void EndOperation() { pager_->EndOperation(); }

  RecordStore& Store() { return *store_; }
  // Key k's value in the record the last successful Insert stored.
  const KeyValue& InsertedKey(int k) const { return values_[static_cast<size_t>(k)]; }
  BTree& Tree(int k) { return *trees_[k]; }
  FileContext* Context() { return &ctx_; }
  Pager& GetPager() { return *pager_; }

  // Record writes. durable: committed through the journal before the call
  // returns; otherwise the change joins the open batch, committed when the
  // batch grows past its limit, by Flush or by Close. stored and info
  // receive the record as stored (Auto Increment values filled in) and its
  // slot values.
  Status Insert(const uint8_t* data, size_t length, bool durable, uint32_t* address, std::vector<uint8_t>* stored,
                SlotInfo* info);
  Status Update(uint32_t address, uint64_t stamp, const uint8_t* data, size_t length, bool durable,
                std::vector<uint8_t>* stored, SlotInfo* info);
  Status Delete(uint32_t address, uint64_t stamp, bool durable);

  // Commits the open batch.
  Status Flush();
  bool HasChanges() const { return pager_->DirtyCount() > 0; }

  // Transactions. While one is open the file's changes stay in the cache
  // until it ends. A transaction over one file ends with Flush; over
  // several, each file journals its changes as part of the transaction
  // (Prepare), the super-journal commits them, and FinishPrepared writes the pages.
  void SetInTransaction(bool on) {
    in_transaction_ = on;
    if (shared_ && holding_writer_) shared_->SetTransaction(on);
  }
  bool InTransaction() const { return in_transaction_; }
  Status Prepare(const TransactionRef* transaction);
  void FinishPrepared();
  void AbandonPrepared();
  // Forgets every change not committed.
  void Abort() { Rollback(); }
  Status Checkpoint() {
    CompleteBackground();
    return CatchAllocationFailure([&] { return pager_->Checkpoint(); });
  }
  // The pages of the last commits are not all in the file yet: a helper
  // thread writes them, or they were left for later (the journal holds
  // them). Meanwhile the writer lock stays held and other processes wait
  // (the sequence stays odd).
  bool BackgroundPending() const { return pager_ && (pager_->BackgroundPending() || pager_->DeferredCount() > 0); }
  // Work the engine's idle flusher must come back for: a batch waiting
  // with the writer lock held, or pages still on their way.
  bool WantsFlusher() const { return BackgroundPending() || (holding_writer_ && HasChanges() && !in_transaction_); }
  // From the idle flusher: ends the commit whose pages were on their way
  // once the helper is done, and one whose pages were left for later once
  // the file has been idle a moment or another process waits; then lets go
  // of the writer lock.
  void CatchUp(uint64_t now_micros);
  // Writes those pages (waiting for the helper) and ends the commit as a
  // commit written at once ends; a failed write is made good from the
  // journal.
  void CompleteBackground();
  // Lets other processes have the file now, outside a transaction: commits
  // the pending batch, waits for the pages on their way and lets go of the
  // writer lock.
  void HandOver();
  // Waits for the helper without ending the commit (before a fork).
  void JoinBackground() { pager_->JoinBackground(); }
  // Commits of every file of the process whose pages are on their way (the
  // engine's flusher ends them when nobody else does).
  static int BackgroundCommits() { return background_commits_.load(std::memory_order_relaxed); }
  uint64_t Salt() const { return header_.salt; }
  // True when the last write failed after it had started changing pages
  // and everything uncommitted was forgotten.
  bool RolledBack() const { return rolled_back_; }
  // Flushes, checkpoints and removes the journal.
  Status Close();

  // The FileSpec Stat returns; *length receives its size.
  size_t StatSize() const;
  void FillStat(uint8_t* out) const;

 private:
  // Ends a commit once its pages are in the file.
  void EndCommit();
  Status ReadForChange(uint32_t address, uint64_t stamp, std::vector<uint8_t>* old, SlotInfo* info);
  RecordFile() = default;
  Status Setup();  // after the locks: recovery, region, cache, Load
  Status Load();   // reads header and definition
  Status CheckLength(size_t length) const;
  Status PrepareKeys(std::vector<uint8_t>* record, std::vector<KeyValue>* values, uint64_t order,
                     const std::vector<KeyValue>* old_values, uint32_t self, bool check_unique = true);
  Status NextAutoIncrement(int k, std::vector<uint8_t>* record);
  Status AddEntry(int k, const KeyValue& v, uint32_t address);
  Status RemoveEntry(int k, const KeyValue& v);
  Status CommitPendingBatch(bool durable);
  Status EndWrite(Status s, bool durable);
  Status ValidateCache();
  // With the writer lock held: takes over from a writer that died in a
  // commit, if one did.
  Status RecoverDeadWriter();
  bool Alone();
  void PublishJournal();
  Status CloseAlone();
  Status Commit();
  void Rollback();

  Env* env_ = nullptr;
  std::string path_;
  std::string side_path_;  // the resolved path the journal and the shared region are named from
  EngineSettings settings_;
  std::unique_ptr<File> file_;
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<Pager> pager_;
  FileHeader header_;
  FileDefinition def_;
  FileContext ctx_;
  std::unique_ptr<RecordStore> store_;
  std::vector<std::unique_ptr<BTree>> trees_;
  uint64_t change_counter_ = 1;
  bool writable_ = false;
  bool fd_writable_ = true;
  std::vector<KeyValue> values_, old_values_;  // scratch of the write in progress
  std::vector<bool> changed_;
  std::vector<uint32_t> changed_pages_;  // of the commit in progress, logged for other processes
  bool mutating_ = false;                // the operation has started changing pages
  bool in_transaction_ = false;
  bool rolled_back_ = false;
  std::unique_ptr<SharedState> shared_;
  bool holding_writer_ = false;
  uint64_t last_write_micros_ = 0;
  // The page count of the file's committed state: pages at and above it
  // are new in the batch being made.
  uint32_t committed_pages_ = 0;
  bool exclusive_ = false;
  bool truncated_ = false;  // the file is shorter than its header says (opened read-only)
  // Read through a journal left behind that this process may not replay
  // (a JournalView); replay_blocked_ is why (an errno).
  bool through_journal_ = false;
  int replay_blocked_ = 0;
  int ReplayBlockedBy(const std::string& journal_path) const;
  Status RefuseWrite() const;
  uint64_t read_sequence_ = 0;
  uint64_t seen_change_ = 0;
  uint64_t seen_log_ = 0;
  uint64_t window_log_ = 0;               // seen_log_ before the read in progress looked at the log
  std::map<uint32_t, int> record_locks_;  // address -> handles of ours holding it
  bool broken_ = false;                   // a failure left the cache unusable: reopen
  // Committed pages the file could not take for a full disk: they are read
  // from the journal, and writes answer 18 until they are in the file.
  bool owed_ = false;
  bool OweToTheFile(Status failure);
  // The second copy of page 0 and of the definition pages (files made
  // with copies): written with the page, in the same commit.
  void FillCopy(uint8_t* copy, const uint8_t* page) const;
  void WriteCopy(uint32_t page, const uint8_t* image);
  // Read from the copies: page 0 or a definition page is damaged (opened
  // read-only). header_copy_: where Setup found page 0's copy (0: none).
  bool from_copies_ = false;
  uint32_t header_copy_ = 0;
  // Reads page 0 (or its copy when page 0 is damaged) into first: its
  // page size, and whether what was read is whole.
  Status ReadHeaderPage(uint8_t* first, uint16_t* page_size, bool* intact);
  static std::atomic<int> background_commits_;
  bool asking_ = false;              // this process's reads raised the "wanted" flag
  void StopAsking();                 // lowers it again
  bool counted_background_ = false;  // this file counts in background_commits_
  void CountBackground();            // after BackgroundPending() may have changed
  // Pages of this commit may stay out of the file for now.
  bool MayDefer();
  std::unique_ptr<PageCipher> cipher_;  // of an encrypted file (owner_access.h)

  friend class SchemaChange;  // owners and supplemental indexes (schema_change.h)
};

}  // namespace moldar::engine
