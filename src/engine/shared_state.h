// What the processes that have one record file open share: byte-range
// locks on the file (open-file-description locks) and a small mapped
// region beside it, ".NAME.shm", that carries the state of the file's
// journal, a change number and the pages each commit changed, so that every
// process's page cache notices another's changes before it reads
// (docs/engine.md, section 6).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/env.h"

namespace moldar::engine {

// Lock bytes, far past any page.
inline constexpr uint64_t kLockPresence = uint64_t{1} << 40;  // shared by every open; exclusive: the -4 mode
inline constexpr uint64_t kLockWriter = kLockPresence + 1;    // the process that writes
inline constexpr uint64_t kLockSetup = kLockPresence + 2;     // setting up the shared region
// Shared by processes reading through a journal they may not replay.
inline constexpr uint64_t kLockThroughJournal = kLockPresence + 3;
inline constexpr uint64_t kLockRecords = uint64_t{1} << 41;  // + record address: record locks

class SharedState {
 public:
  struct Region;

  ~SharedState();
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  // Maps (creating when needed) the region of the record file at db_path
  // (its resolved path), owned and permitted like the record file. The
  // caller holds kLockSetup; alone: no other process has the file open,
  // and the region is started afresh. Without a region (a directory we
  // cannot write) *out stays null and the file is used as if no other
  // process had it. RM_STATUS_DISK_FULL when the region's space cannot be
  // reserved; RM_STATUS_ACCESS_DENIED when what is at the region's name
  // may not be trusted (a symbolic link, a file of another user);
  // RM_STATUS_FILE_IN_USE when others have the file open without this
  // region (under another name).
  static Status Attach(const std::string& db_path, uint64_t salt, bool alone, const FileOwner& owner,
                       const FileIdentity& identity, std::unique_ptr<SharedState>* out);

  // False for a reader that may only read the region (it may not write
  // the record file either); it then changes nothing in it.
  bool Writable() const { return writable_; }

  // Seqlock: odd while a writer writes into the file.
  uint64_t Sequence() const;
  void BeginChange();  // writer: odd
  void EndChange();    // writer: even

  // Raised by every commit; the page numbers of each commit are logged.
  uint64_t Change() const;
  uint64_t LogHead() const;
  void LogPages(const uint32_t* pages, size_t n);  // writer, between Begin and EndChange
  // Pages changed from log position `from` to `to`; false when the log has
  // been overwritten since (then everything must be read again).
  bool PagesChanged(uint64_t from, uint64_t to, std::vector<uint32_t>* pages) const;

  // The journal, as the last writer left it.
  bool JournalStarted() const;
  uint64_t JournalEpoch() const;
  uint64_t JournalEnd() const;
  void PublishJournal(bool started, uint64_t epoch, uint64_t end);

  // A writer waiting for the writer lock asks the holder to let go.
  void SetWanted(bool on);
  bool Wanted() const;
  // The holder of the writer lock is in a transaction.
  void SetTransaction(bool on);
  bool Transaction() const;

  // Record locks held, and by which process (for the deadlock check; the
  // locks themselves are byte-range locks).
  void RegisterLock(uint32_t address, int32_t pid);
  void UnregisterLock(uint32_t address, int32_t pid);
  int32_t LockHolder(uint32_t address) const;
  uint64_t RecordLocks() const;

  void Remove();  // deletes the region's file (the last process closing)

 private:
  SharedState() = default;
  std::string path_;
  Region* region_ = nullptr;
  size_t size_ = 0;
  bool writable_ = true;
};

}  // namespace moldar::engine
