// How a RecordFile shares its file with other processes: setting up at open
// (recovery when alone, the shared region), the reading protocol (a
// sequence number that must not change while an operation reads), the
// writer lock, and the recovery from a writer that died while writing.
//
// The commit and sharing protocol, as states (docs/engine.md, sections 3.3
// and 6):
//
//   Locks (byte-range, on the record file; they go with the process):
//     presence  shared by every open; exclusive by an exclusive open. A
//               process that can turn it exclusive is alone.
//     setup     exclusive while a process opens (recovers when alone, sets
//               up the shared region) or closes last.
//     writer    exclusive from a write's start until its commit has ended:
//               across an accelerated batch until the batch commits, across
//               a transaction until it ends, and while a commit's pages are
//               on their way (helper thread) or left for later.
//
//   Sequence (shared region, offset 64):
//     even      no commit in progress: the file holds every committed page,
//               and a reader may read it (and checks the sequence again
//               afterwards: changed means read again).
//     odd       the writer-lock holder is between BeginChange (before the
//               checkpoint and the frame) and EndChange (its pages are all in
//               the file). Readers wait (and after a few polls raise
//               "wanted"); nobody else writes.
//
//   Who may take over: a process that gets the writer lock and finds the
//   sequence odd knows the holder died mid-commit (the lock went with it):
//   it adopts the journal's epoch and end from the region, replays every
//   frame of the epoch into the file, checkpoints, has every process drop
//   its cache (the whole log marked changed) and makes the sequence even
//   (RecoverDeadWriter). Alone at open, the same is done from the journal
//   file itself (Journal::Recover).
//
//   The holder lets go (ReleaseWriter) only with no changes pending, no
//   transaction open and its last commit ended; "wanted" makes it end a
//   batch or pages left for later at its next call or the idle thread's
//   next round, and a writer that just let go yields to a waiting process
//   before it takes the lock again.
//
// Within the process every RecordFile is touched only with the engine's
// lock held (Engine::mu_); a commit's helper thread (BackgroundWrite) reads
// the journal and writes the file, and nothing else, until it is joined.
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/byte_io.h"
#include "engine/journal_view.h"
#include "engine/lock_waits.h"
#include "engine/page_format.h"
#include "engine/record_file.h"
#include "engine/status_detail.h"

namespace moldar::engine {

namespace {

void Pause(long micros) {
  struct timespec t = {0, micros * 1000};
  nanosleep(&t, nullptr);
}

constexpr int kWriterWaitMicros = 10 * 1000 * 1000;  // then 85
// Polls of an odd sequence after which a reader asks the writer to let it in.
constexpr int kAskAfterSpins = 4;
// How long a writer waits for another process that wants the file before
// it takes the writer lock again.
constexpr int kYieldMicros = 5 * 1000;
// A writer idle this long lets the others have the file: its batch is
// committed, and pages it left for later are written.
constexpr uint64_t kIdleMicros = 200 * 1000;

// Why this process may not replay the journal at journal_path into its
// file (an errno), or 0 when it may: the file must be written and the
// journal removed from its directory.
int ReplayBlockedBy(const std::string& journal_path, bool file_writable) {
  const size_t slash = journal_path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : journal_path.substr(0, slash + 1);
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) != 0) return errno == EROFS ? EROFS : EACCES;
  return file_writable ? 0 : EACCES;
}

}  // namespace

int RecordFile::ReplayBlockedBy(const std::string& journal_path) const {
  return moldar::engine::ReplayBlockedBy(journal_path, fd_writable_);
}

Status RecordFile::RefuseWrite() const {
  // A journal another writer left and this process may not replay keeps
  // every change out: say why.
  if (through_journal_) NoteSystemFailure(replay_blocked_, "replaying", JournalPathFor(side_path_));
  return RM_STATUS_ACCESS_DENIED;
}

namespace {

// Where the second copy of page 0 lies, when the file has one that is
// whole: right after the definition pages (page 2 or 3), sealed with its
// page size; 0 when none is found. The size page 0 names is tried first,
// then every size.
uint32_t FindHeaderCopy(File* file, uint16_t named_size, uint8_t* out, uint16_t* page_size) {
  for (int round = 0; round < 2; ++round) {
    for (uint32_t ps = kMinPageSize; ps <= kMaxPageSize; ps += kMinPageSize) {
      if (!ValidPageSize(ps) || (round == 0) != (ps == named_size)) continue;
      for (uint32_t at = 2; at <= 3; ++at) {
        size_t got = 0;
        if (file->Read(uint64_t{at} * ps, out, ps, &got) != kOk || got != ps) continue;
        if (!PageIntact(out, ps, at) || PageTypeOf(out) != kPageCopy ||
            std::memcmp(out + kFileMagicOffset, kFileMagic, 8) != 0 || Load16(out + kFilePageSizeOffset) != ps ||
            1u + Load16(out + 42) != at) {
          continue;
        }
        *page_size = static_cast<uint16_t>(ps);
        return at;
      }
    }
  }
  return 0;
}

}  // namespace

Status RecordFile::ReadHeaderPage(uint8_t* first, uint16_t* page_size, bool* intact) {
  size_t got = 0;
  *intact = false;
  *page_size = 0;
  RM_TRY(file_->Read(0, first, kMinPageSize, &got));
  if (got >= kMinPageSize && std::memcmp(first + kFileMagicOffset, kFileMagic, 8) == 0 &&
      ValidPageSize(Load16(first + kFilePageSizeOffset))) {
    *page_size = Load16(first + kFilePageSizeOffset);
    RM_TRY(file_->Read(0, first, *page_size, &got));
    *intact = got == *page_size && PageIntact(first, *page_size, 0);
  }
  if (*intact) return kOk;
  // Page 0 is damaged (or torn by a writer at work): its copy has the same
  // values as of the same commit.
  uint16_t copy_size = 0;
  header_copy_ = FindHeaderCopy(file_.get(), *page_size, first, &copy_size);
  if (header_copy_ != 0) {
    *page_size = copy_size;
    *intact = true;
    return kOk;
  }
  return *page_size == 0 ? Status{RM_STATUS_NOT_A_RECORD_FILE} : kOk;
}

bool RecordFile::Alone() {
  if (exclusive_) return true;
  // A descriptor opened for reading cannot take the byte exclusively, but
  // may ask whether anyone else holds it.
  if (!fd_writable_) return !file_->HeldByOthers(kLockPresence, 1);
  if (file_->Lock(kLockPresence, 1, LockKind::kExclusive, false) != kOk) return false;
  file_->Lock(kLockPresence, 1, LockKind::kShared, false);
  return true;
}

Status RecordFile::Setup() {
  // Is it one of ours, and with which page size?
  uint8_t first[kMaxPageSize];
  uint16_t page_size = 0;
  bool header_intact = false;
  RM_TRY(ReadHeaderPage(first, &page_size, &header_intact));
  uint64_t salt = header_intact ? Load64(first + kFileSaltOffset) : 0;
  const uint64_t commit = header_intact ? Load64(first + kFileCommitOffset) : 0;

  // Alone with the file: a journal left behind is from a process that
  // ended without closing; apply it.
  const bool alone = Alone();
  const std::string journal_path = JournalPathFor(side_path_);
  const bool journal_left = env_->Exists(journal_path);
  // A process that may not replay a journal left behind (it may not write
  // the file, or not remove the journal from the directory) reads the file
  // through it instead: the journal's committed pages in memory, the file
  // untouched. Others who come meanwhile do the same, or wait (85) when
  // they could replay it: not while somebody reads through it.
  const bool others_read_through = !alone && journal_left && file_->HeldByOthers(kLockThroughJournal, 1);
  if ((alone && journal_left) || others_read_through) {
    replay_blocked_ = ReplayBlockedBy(journal_path);
    if (replay_blocked_ == 0 && others_read_through) return RM_STATUS_FILE_IN_USE;
    bool applied = false;
    if (replay_blocked_ == 0) {
      RM_TRY(Journal::Recover(env_, journal_path, file_.get(), salt, &applied, commit));
    } else {
      auto view = std::make_unique<JournalView>(std::move(file_), page_size);
      JournalView* seen = view.get();
      file_ = std::move(view);
      RM_TRY(Journal::Recover(env_, journal_path, seen, salt, &applied, commit, /*leave_journal=*/true));
      if (file_->Lock(kLockThroughJournal, 1, LockKind::kShared, false) != kOk) return RM_STATUS_FILE_LOCK_ERROR;
      through_journal_ = true;
      fd_writable_ = false;
    }
    uint16_t replayed_size = 0;
    RM_TRY(ReadHeaderPage(first, &replayed_size, &header_intact));
    if (!header_intact || replayed_size != page_size) return RM_STATUS_IO_ERROR;
    salt = Load64(first + kFileSaltOffset);
  }
  if (salt == 0) return RM_STATUS_IO_ERROR;  // a torn header another process is rewriting: not now
  // Reading through a journal nobody may replay now, the file cannot
  // change: nobody who could write it gets in meanwhile. No region.
  if (!through_journal_) {
    RM_TRY(SharedState::Attach(side_path_, salt, alone, file_->Owner(), file_->Identity(), &shared_));
  }
  if (!shared_ && !alone && !through_journal_) return RM_STATUS_FILE_IN_USE;  // others have it and we cannot share
  if (shared_) {
    seen_change_ = shared_->Change();
    seen_log_ = shared_->LogHead();
  }
  journal_ = std::make_unique<Journal>(env_, journal_path, page_size, salt, settings_.journal_prefill);
  journal_->SetOwner(file_->Owner());
  Pager::Options po;
  po.page_size = page_size;
  po.cache_pages = settings_.cache_bytes / page_size;
  po.env = env_;
  pager_ = std::make_unique<Pager>(file_.get(), journal_.get(), po);
  ctx_.pager = pager_.get();
  ctx_.header = &header_;
  ctx_.def = &def_;
  // Read the header and the definition as any reading operation does.
  const uint64_t first_try = env_->NowMicros();
  for (int attempt = 0;; ++attempt) {
    Status s = BeginRead();
    if (s == kOk) s = Load();
    if (EndRead()) return s;
    pager_->DropAll();
    if (!RetryRead(attempt, first_try)) return RM_STATUS_FILE_IN_USE;
  }
}

bool RecordFile::RetryRead(int attempt, uint64_t first_try_micros) {
  if (env_->NowMicros() - first_try_micros > kWriterWaitMicros) {
    StopAsking();
    return false;
  }
  if (attempt >= 4) Pause(std::min(1000L, 10L << std::min(attempt / 4, 7)));
  return true;
}

Status RecordFile::MakeExclusive() {
  if (exclusive_) return kOk;
  if (file_->Lock(kLockPresence, 1, LockKind::kExclusive, false) != kOk) return RM_STATUS_FILE_IN_USE;
  exclusive_ = true;
  return kOk;
}

Status RecordFile::ValidateCache() {
  const uint64_t change = shared_->Change();
  if (change == seen_change_) return kOk;
  const uint64_t head = shared_->LogHead();
  std::vector<uint32_t> pages;
  bool definition = false;
  if (shared_->PagesChanged(seen_log_, head, &pages)) {
    for (uint32_t p : pages) {
      pager_->Invalidate(p);
      definition = definition || (p >= 1 && p <= header_.definition_pages);
    }
  } else {
    pager_->DropAll();
    definition = true;
  }
  ++change_counter_;
  // The header values (and the definition, when it changed) as the other
  // process left them. Only once they are read is the change taken as
  // seen: a page torn by a writer at work is read again next time.
  pager_->BeginOperation();
  const uint8_t* p0 = nullptr;
  Status s = pager_->Read(0, &p0);
  FileHeader header;
  if (s == kOk) s = DecodeFileHeader(p0, pager_->PageSize(), &header);
  pager_->EndOperation();
  if (s == kOk) {
    header_ = header;
    committed_pages_ = header_.page_count;
    pager_->LimitMap(std::max(header_.page_count, header_.allocated_pages));  // a writer may have cut the file
  }
  if (s == kOk && definition && store_) s = Load();
  if (s == kOk) {
    seen_change_ = change;
    seen_log_ = head;
  }
  return s;
}

Status RecordFile::BeginRead() {
  if (!shared_ || holding_writer_) {
    // Another process waits to write: hand over the pending batch.
    if (holding_writer_ && shared_ && shared_->Wanted()) HandOver();
    if (holding_writer_ || !shared_) return kOk;
  }
  for (int attempt = 0;; ++attempt) {
    for (int spins = 0;; ++spins) {
      const uint64_t sequence = shared_->Sequence();
      if ((sequence & 1) == 0) {
        read_sequence_ = sequence;
        break;
      }
      // A writer is writing into the file. Wait; if it has died, take over.
      if (spins > 50 && fd_writable_ && file_->Lock(kLockWriter, 1, LockKind::kExclusive, false) == kOk) {
        holding_writer_ = true;
        Status s = RecoverDeadWriter();
        ReleaseWriter();
        StopAsking();
        RM_TRY(s);
        continue;
      }
      // A writer that keeps the sequence odd while it goes on (its pages on
      // their way or left for later), or that commits again and again: tell
      // it that we wait. The flag stays up until a read has got through,
      // and the writer lets us in before its next operation.
      if (spins >= kAskAfterSpins) {
        shared_->SetWanted(true);
        asking_ = true;
      }
      Pause(spins < 50 ? 20 : 500);
    }
    window_log_ = seen_log_;
    const Status s = ValidateCache();
    if (s == kOk) return kOk;
    // A writer that began after the sequence was read may have torn the
    // header or the definition on their way in: once it is done, read
    // everything again. An error that stays while nobody writes is real.
    if (shared_->Sequence() == read_sequence_ || attempt > 1000) {
      StopAsking();
      return s;
    }
    seen_change_ = 0;        // the change counter starts at 1: never seen
    seen_log_ = UINT64_MAX;  // no log range: drop the cache, load the definition
  }
}

bool RecordFile::EndRead() {
  if (!shared_ || holding_writer_) return true;
  std::atomic_thread_fence(std::memory_order_acquire);
  if (shared_->Sequence() == read_sequence_) {
    StopAsking();
    return true;
  }
  // A writer overtook this read. The pages it read may be older than the
  // writer's, and the writer may have logged them before ValidateCache
  // looked at the log: the next read drops again everything logged since
  // the last read that was not overtaken.
  seen_change_ = 0;
  seen_log_ = window_log_;
  return false;
}

Status RecordFile::BeginWrite() {
  if (!fd_writable_) return RefuseWrite();
  if (shared_ && !shared_->Writable()) return RM_STATUS_ACCESS_DENIED;  // others' region we may only read
  if (owed_) {
    // The last commit's pages wait for room in the file: try again.
    CompleteBackground();
    if (owed_) return RM_STATUS_DISK_FULL;
  }
  if (holding_writer_) {
    if (shared_ && shared_->Wanted() && !in_transaction_ && pager_->DirtyCount() > 0) {
      // Another process waits: commit the batch now, so it waits no longer
      // than this operation.
      RM_TRY(Flush());
    }
    return kOk;
  }
  if (!shared_) {
    holding_writer_ = true;
    return kOk;
  }
  // Another process waits for the file: a writer that let go of it a moment
  // ago would otherwise take it again before the other one polls. Let it
  // in first (a flag nobody clears, of a process that died, costs a
  // few milliseconds once).
  for (int waited = 0; shared_->Wanted(); waited += 100) {
    if (waited >= kYieldMicros) {
      shared_->SetWanted(false);
      break;
    }
    Pause(100);
  }
  Status s = file_->Lock(kLockWriter, 1, LockKind::kExclusive, false);
  if (s == RM_STATUS_FILE_IN_USE) {
    // Held by another process: in a transaction it stays held until the
    // transaction ends (85); otherwise wait for it.
    for (int waited = 0; s == RM_STATUS_FILE_IN_USE; waited += 200) {
      if (shared_->Transaction() || waited > kWriterWaitMicros) {
        shared_->SetWanted(false);
        return RM_STATUS_FILE_IN_USE;
      }
      shared_->SetWanted(true);
      Pause(200);
      s = file_->Lock(kLockWriter, 1, LockKind::kExclusive, false);
    }
    shared_->SetWanted(false);
  }
  if (s != kOk) return RM_STATUS_FILE_LOCK_ERROR;
  holding_writer_ = true;
  if (in_transaction_) shared_->SetTransaction(true);
  s = CatchAllocationFailure([&] {
    RM_TRY(RecoverDeadWriter());
    return ValidateCache();
  });
  if (s == kOk) s = journal_->Adopt(shared_->JournalStarted(), shared_->JournalEpoch(), shared_->JournalEnd());
  if (s != kOk) ReleaseWriter();
  return s;
}

void RecordFile::CatchUp(uint64_t now_micros) {
  if (!BackgroundPending()) return;
  if (pager_->DeferredCount() > 0 && !(shared_ && shared_->Wanted()) &&
      now_micros - last_write_micros_ <= kIdleMicros) {
    return;
  }
  if (pager_->DeferredCount() > 0) CompleteBackground();
  ReleaseWriter();
}

void RecordFile::StopAsking() {
  if (!asking_) return;
  asking_ = false;
  shared_->SetWanted(false);
}

bool RecordFile::ShouldHandOver(uint64_t now_micros) const {
  if (!holding_writer_ || in_transaction_ || pager_->DirtyCount() == 0) return false;
  return (shared_ && shared_->Wanted()) || now_micros - last_write_micros_ > kIdleMicros;
}

void RecordFile::HandOver() {
  if (!holding_writer_ || in_transaction_) return;
  if (pager_->DirtyCount() > 0 && Flush() != kOk) return;
  CompleteBackground();  // Flush's commit too
  ReleaseWriter();
}

void RecordFile::ReleaseWriter() {
  // The lock stays held while the last commit's pages are on their way or
  // left for later, unless another process waits for the file.
  if (BackgroundPending() &&
      ((pager_->DeferredCount() == 0 && pager_->BackgroundDone()) || (shared_ && shared_->Wanted()))) {
    CompleteBackground();
  }
  if (BackgroundPending()) return;
  if (!holding_writer_ || in_transaction_ || pager_->DirtyCount() > 0) return;
  holding_writer_ = false;
  if (!shared_) return;
  shared_->SetTransaction(false);
  file_->Unlock(kLockWriter, 1);
}

// The writer lock is ours. When the sequence is still odd, the last writer
// died between its journal commit and the end of its writes (one that just
// finished makes it even before it lets go of the lock). Its journal holds
// every committed frame: write them all into the file again.
Status RecordFile::RecoverDeadWriter() {
  if ((shared_->Sequence() & 1) == 0) return kOk;
  RM_TRY(journal_->Adopt(shared_->JournalStarted(), shared_->JournalEpoch(), shared_->JournalEnd()));
  pager_->DropAll();
  if (shared_->JournalStarted()) {
    RM_TRY(journal_->ReplayInto(file_.get()));
    // Then a checkpoint of our own: the writer may have died inside one,
    // its new journal header written (or torn) but not yet announced, and
    // frames written after a header that does not match them would never
    // be recovered.
    RM_TRY(pager_->Checkpoint());
    PublishJournal();
  }
  // Every process reads everything again.
  shared_->BeginChange();
  std::vector<uint32_t> all(1u << 17, 0);
  shared_->LogPages(all.data(), all.size());
  shared_->EndChange();
  seen_change_ = 0;  // and so do we
  return ValidateCache();
}

Status RecordFile::LockRecord(uint32_t address, bool wait) {
  auto it = record_locks_.find(address);
  if (it != record_locks_.end()) {
    ++it->second;
    return kOk;
  }
  const int32_t me = static_cast<int32_t>(getpid());
  bool waiting = false;
  // A cycle counts only when it stays: another waiter's record of whom it
  // waits for can be a moment old.
  int cycles_seen = 0;
  uint64_t first_cycle = 0;
  for (int spins = 0;; ++spins) {
    Status s = file_->Lock(kLockRecords + address, 1, fd_writable_ ? LockKind::kExclusive : LockKind::kShared, false);
    if (s == kOk) break;
    if (s != RM_STATUS_FILE_IN_USE) {
      if (waiting) LockWaits::Get().StopWaiting();
      return RM_STATUS_FILE_LOCK_ERROR;
    }
    if (!wait) {
      NoteLockConflict(address, shared_ ? shared_->LockHolder(address) : 0);
      return RM_STATUS_RECORD_IN_USE;
    }
    // The holder may need to write: a pending batch of ours goes first, and
    // the last commit's pages must be in before we let go of the file.
    if (spins == 0) HandOver();
    // Wait, telling the others whom we wait for; give up when the chain of
    // holders comes back to us.
    const int32_t holder = shared_ ? shared_->LockHolder(address) : 0;
    waiting = LockWaits::Get().StartWaiting({header_.salt, address}, holder) || waiting;
    if (waiting && holder != 0 && LockWaits::Get().WouldDeadlock()) {
      const uint64_t now = env_->NowMicros();
      if (cycles_seen++ == 0) first_cycle = now;
      if (cycles_seen >= 5 && now - first_cycle >= 300000) {
        LockWaits::Get().StopWaiting();
        return RM_STATUS_DEADLOCK;
      }
    } else {
      cycles_seen = 0;
    }
    Pause(spins < 20 ? 200 : 2000);
  }
  if (waiting) LockWaits::Get().StopWaiting();
  record_locks_[address] = 1;
  if (shared_) shared_->RegisterLock(address, me);
  return kOk;
}

void RecordFile::UnlockRecord(uint32_t address) {
  auto it = record_locks_.find(address);
  if (it == record_locks_.end()) return;
  if (--it->second > 0) return;
  record_locks_.erase(it);
  if (shared_) shared_->UnregisterLock(address, static_cast<int32_t>(getpid()));
  file_->Unlock(kLockRecords + address, 1);
}

Status RecordFile::CheckNotLockedByOther(uint32_t address) {
  if (!shared_ || shared_->RecordLocks() == 0 || record_locks_.count(address)) return kOk;
  if (file_->Lock(kLockRecords + address, 1, LockKind::kExclusive, false) != kOk) {
    NoteLockConflict(address, shared_->LockHolder(address));
    return RM_STATUS_RECORD_IN_USE;
  }
  file_->Unlock(kLockRecords + address, 1);
  return kOk;
}

void RecordFile::PublishJournal() {
  if (shared_) shared_->PublishJournal(journal_->Started(), journal_->Epoch(), journal_->end());
}

// The last process closing: sync the file, remove the journal and the
// shared region.
Status RecordFile::CloseAlone() {
  CompleteBackground();  // the journal is read until then
  Status s = kOk;
  if (!fd_writable_) {
    // A reader removes the region it may have made; a journal is never
    // its to remove (it may not write the file the journal belongs to).
    if (file_->Lock(kLockSetup, 1, LockKind::kShared, true) != kOk) return kOk;
    file_->SerializeReaders(true);
    if (shared_ && Alone()) shared_->Remove();
    file_->Unlock(kLockPresence, 1);
    file_->SerializeReaders(false);
    file_->Unlock(kLockSetup, 1);
    return kOk;
  }
  if (file_->Lock(kLockSetup, 1, LockKind::kExclusive, true) != kOk) return kOk;
  if (Alone()) {
    if (shared_) s = journal_->Adopt(shared_->JournalStarted(), shared_->JournalEpoch(), shared_->JournalEnd());
    if (s == kOk && (journal_->Started() || env_->Exists(JournalPathFor(side_path_)))) {
      s = file_->Sync();
      if (s == kOk) {
        journal_->Remove();
        s = env_->Remove(JournalPathFor(side_path_));
      }
    }
    if (s == kOk && shared_) {
      shared_->PublishJournal(false, 0, 0);
      shared_->Remove();
    }
  }
  // Gone before the next one sets up: it must not find this process
  // present without its region.
  if (s == kOk) file_->Unlock(kLockPresence, 1);
  file_->Unlock(kLockSetup, 1);
  return s;
}

}  // namespace moldar::engine
