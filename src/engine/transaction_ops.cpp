// Transactions over every file the process has open: Begin, End, Abort.
#include <algorithm>
#include <cstdio>

#include "engine/engine.h"
#include "engine/super_journal.h"

namespace moldar::engine {

namespace {

std::string SuperJournalPathFor(const std::string& file_path, uint64_t id) {
  size_t slash = file_path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : file_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? file_path : file_path.substr(slash + 1);
  char tag[24];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(id));
  std::string path = dir + "." + name + "." + tag + ".sjn";
  if (path.size() > 480) path = dir + "." + tag + ".sjn";  // the journal frame holds at most 488 bytes
  return path;
}

}  // namespace

Status Engine::BeginTransaction() {
  if (transaction_) return RM_STATUS_TRANSACTION_ACTIVE;
  // Accelerated batches are committed first: the transaction starts clean.
  for (auto& w : files_) {
    auto f = w.lock();
    if (f && f->HasChanges()) RM_TRY(f->Flush());
  }
  transaction_ = true;
  transaction_files_.clear();
  if (server_) server_->Begin();
  return kOk;
}

Status Engine::JoinTransaction(Handle& h) {
  if (!transaction_ || h.file->InTransaction()) return kOk;
  if (h.file->HasChanges()) RM_TRY(h.file->Flush());
  transaction_files_.push_back(h.file);  // first: it may need memory
  h.file->SetInTransaction(true);
  return kOk;
}

void Engine::AfterWrite(Handle& h, Status s) {
  if (h.file->WantsFlusher()) StartFlusher();
  // A write that failed after changing pages took the file's uncommitted
  // changes with it: the transaction cannot end whole any more.
  if (s != kOk && transaction_ && h.file->InTransaction() && h.file->RolledBack()) AbortTransaction();
}

Status Engine::EndTransaction() {
  if (!transaction_) return RM_STATUS_NO_TRANSACTION;
  // An End that fails leaves nothing of the transaction behind, whatever
  // it fails on; so does one that finds no memory to begin with (asked
  // before the server's part commits).
  std::vector<std::shared_ptr<RecordFile>> changed;
  Status s = CatchAllocationFailure([&]() REQUIRES(mu_) {
    for (auto& f : transaction_files_) {
      if (f->HasChanges()) changed.push_back(f);
    }
    return kOk;
  });
  if (s != kOk) {
    AbortTransaction();
    return s;
  }
  // The server's part commits first: when it cannot, nothing is committed.
  if (server_) {
    const Status server = server_->End();
    if (server != kOk) {
      AbortTransaction();
      return server;
    }
  }
  if (changed.size() == 1) {
    s = changed[0]->Flush();
    if (s != kOk) changed[0]->Abort();
  } else if (changed.size() > 1) {
    // Every file journals its part, then the super-journal commits them all.
    TransactionRef t;
    while (t.id == 0) env_->Random(&t.id, sizeof t.id);
    std::vector<uint64_t> salts;
    s = CatchAllocationFailure([&] {
      t.super_path = SuperJournalPathFor(changed[0]->Path(), t.id);
      salts.reserve(changed.size());  // no allocation between the files' frames
      return kOk;
    });
    size_t prepared = 0;
    uint32_t read_bits = 0;
    for (; prepared < changed.size() && s == kOk; ++prepared) {
      s = changed[prepared]->Prepare(&t);
      if (s != kOk) break;
      salts.push_back(changed[prepared]->Salt());
      read_bits |= changed[prepared]->Owner().mode & 0444;
    }
    if (s == kOk) {
      s = CatchAllocationFailure(
          [&]() REQUIRES(mu_) { return WriteSuperJournal(env_, t, salts, changed[0]->Owner(), read_bits); });
    }
    if (s != kOk) {
      env_->Remove(t.super_path);
      for (size_t i = 0; i < changed.size(); ++i) {
        if (i < prepared) {
          changed[i]->AbandonPrepared();
        } else {
          changed[i]->Abort();
        }
      }
    } else {
      for (auto& f : changed) f->FinishPrepared();
      // Once every file is synced and its journal starts over, nothing
      // needs the super-journal.
      bool all = true;
      for (auto& f : changed) all = f->Checkpoint() == kOk && all;
      if (all) env_->Remove(t.super_path);
    }
  }
  for (auto& f : transaction_files_) {
    f->SetInTransaction(false);
    f->ReleaseWriter();
    if (f->WantsFlusher()) StartFlusher();
  }
  transaction_ = false;
  Status c = CloseOrphans();
  return s != kOk ? s : c;
}

Status Engine::AbortTransaction() {
  if (!transaction_) return RM_STATUS_NO_TRANSACTION;
  if (server_) server_->Abort();
  for (auto& f : transaction_files_) {
    f->Abort();
    f->SetInTransaction(false);
    f->ReleaseWriter();
  }
  transaction_ = false;
  CloseOrphans();
  return kOk;
}

// Locks taken inside a transaction end with it.
// (Called with the engine's lock held; release is checked on its own.)
static void ReleaseTransactionLocks(std::vector<Handle>& handles, auto& locks, auto release) NO_THREAD_SAFETY_ANALYSIS {
  for (const auto& l : locks) {
    if (l.handle < handles.size() && handles[l.handle].open && handles[l.handle].generation == l.generation) {
      release(handles[l.handle], l.address);
    }
  }
  locks.clear();
}

Status Engine::CloseOrphans() {
  ReleaseTransactionLocks(handles_, transaction_locks_,
                          [this](Handle& h, uint32_t a) REQUIRES(mu_) { ReleaseLock(h, a); });
  // The files of the transaction that no handle has open any more were
  // kept for it: close them now.
  Status first = kOk;
  for (auto& f : transaction_files_) {
    bool held = false;
    for (const Handle& h : handles_) held = held || (h.open && h.file == f);
    if (!held) {
      Status s = f->Close();
      if (first == kOk) first = s;
    }
  }
  transaction_files_.clear();
  return first;
}

}  // namespace moldar::engine
