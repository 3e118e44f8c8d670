// The record manager of this process: its handles (named by position
// blocks), its open files, and the operations of RecordManagerCall.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/currency.h"
#include "engine/env.h"
#include "engine/integrity.h"
#include "engine/position_block.h"
#include "engine/record_file.h"
#include "engine/server_files.h"
#include "engine/thread_annotations.h"

namespace moldar::engine {

struct CallArgs {
  int16_t operation = 0;
  void* position_block = nullptr;
  uint8_t* data = nullptr;
  uint16_t* data_length = nullptr;
  uint8_t* key = nullptr;
  uint8_t key_length = 0;
  int16_t key_number = 0;
};

struct Handle {
  bool open = false;
  uint32_t generation = 1;
  int16_t mode = 0;
  bool owner = false;  // opened with the file's owner, or gave the file its owner
  std::shared_ptr<RecordFile> file;
  Currency cur;
  uint32_t single_lock = 0;              // record held by a single-record lock
  std::vector<uint32_t> multiple_locks;  // records held by multiple-record locks
};

class Engine {
 public:
  // The process's engine.
  static Engine& Get();

  int16_t Call(const CallArgs& args) EXCLUDES(mu_);

  // Seams for tests. SetEnv(nullptr) returns to the real environment.
  void SetEnv(Env* env);
  void SetSettings(const EngineSettings& settings);
  EngineSettings Settings();
  // Forgets every handle and open file without writing anything, as if the
  // process had been killed (files are closed).
  void AbandonAll();
  // Closes every handle (flushing accelerated changes).
  Status CloseAll();
  // The open file a position block names, or null. Only what no call
  // changes may be read from it without the engine's lock: the flusher
  // and the helper threads may be at work on its pages.
  std::shared_ptr<RecordFile> FileOf(const void* position_block);
  // Checks the open file a position block names (CheckIntegrity) with the
  // engine's lock held; false when the block names no open file.
  bool CheckOpenFile(const void* position_block, IntegrityReport* report);

  // True when `path` names a file the engine keeps beside a file this
  // process has open (its journal, shared region, super-journal or the
  // temporary of a rewrite), whether it exists yet or not.
  bool IsSideFileOfOpenFile(const std::string& path);

  // Called in a child process after fork: the parent's handles are not ours.
  // Alone in the child, without the lock (the fork handlers let it go).
  void ForgetAfterFork() NO_THREAD_SAFETY_ANALYSIS;
  void LockForFork() ACQUIRE(mu_);

  // Accelerated batches that wait with the writer lock held are committed
  // by a background thread once idle, or when another process asks.
  void StartFlusher() REQUIRES(mu_);
  void FlusherLoop() EXCLUDES(mu_);
  void UnlockForFork() RELEASE(mu_) { mu_.Unlock(); }

 private:
  Engine();

  Status Dispatch(const CallArgs& a) REQUIRES(mu_);
  Handle* HandleOf(const void* block) REQUIRES(mu_);
  Handle* HandleNamed(const BlockName& name) REQUIRES(mu_);

  // Files and the record manager.
  Status Open(const CallArgs& a) REQUIRES(mu_);
  Status Close(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status Create(const CallArgs& a) REQUIRES(mu_);
  Status Stat(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status Version(const CallArgs& a) REQUIRES(mu_);
  // Check File (36): the file's state, and with key number 1 a full check.
  Status CheckFile(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status CloseEverything() REQUIRES(mu_);

  // Transactions.
  Status BeginTransaction() REQUIRES(mu_);
  Status EndTransaction() REQUIRES(mu_);
  Status AbortTransaction() REQUIRES(mu_);
  // Before a write inside a transaction: the file joins it.
  Status JoinTransaction(Handle& h) REQUIRES(mu_);
  // After a write that failed half-way inside a transaction: it is over.
  void AfterWrite(Handle& h, Status s) REQUIRES(mu_);
  // Closes the files of an ended transaction that no handle has open.
  Status CloseOrphans() REQUIRES(mu_);

  // Record writes.
  Status Insert(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status Update(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status Delete(const CallArgs& a, Handle& h) REQUIRES(mu_);

  // Owners and supplemental indexes (owner_ops.cpp).
  Status SetOwner(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status ClearOwner(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status CreateSupplementalIndex(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status DropSupplementalIndex(const CallArgs& a, Handle& h) REQUIRES(mu_);

  // Record locks.
  Status CheckLockBias(const Handle& h) const REQUIRES(mu_);
  Status LockAfterRead(const CallArgs& a, Handle& h, const Currency& before, Status read, int key) REQUIRES(mu_);
  Status Unlock(const CallArgs& a, Handle& h) REQUIRES(mu_);
  void ReleaseLocks(Handle& h) REQUIRES(mu_);
  void ReleaseLock(Handle& h, uint32_t address) REQUIRES(mu_);

  // Reads.
  Status GetByKey(const CallArgs& a, Handle& h, int op) REQUIRES(mu_);
  Status GetDirect(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status GetPosition(const CallArgs& a, Handle& h) REQUIRES(mu_);
  Status Step(const CallArgs& a, Handle& h, int op) REQUIRES(mu_);

  // Helpers.
  Status CheckKeyBuffer(const CallArgs& a, const RecordFile& f, int key) REQUIRES(mu_);
  Status Deliver(const CallArgs& a, Handle& h, int key, const TreePos& pos, const uint8_t* entry) REQUIRES(mu_);
  Status DeliverRecord(const CallArgs& a, Handle& h, uint32_t address, int key) REQUIRES(mu_);
  Status DeliverRecord(const CallArgs& a, Handle& h, const SlotRef& slot, int key) REQUIRES(mu_);
  void SetKeyCurrency(Handle& h, int key, const std::vector<uint8_t>& record, const SlotInfo& info) REQUIRES(mu_);
  // The same from the key value already taken from the record.
  void SetKeyCurrency(Handle& h, int key, const KeyValue& v) REQUIRES(mu_);
  Status ResolveKey(Handle& h, TreePos* pos, bool* on, bool* found) REQUIRES(mu_);
  bool Durable(const Handle& h) const { return h.mode != RM_MODE_ACCELERATED; }
  // Copies the handle's currency (only the used part of its key entry).
  static void SaveCurrency(const Handle& h, Currency* out) {
    const int k = h.cur.key.key;
    const size_t bytes =
        k >= 0 && static_cast<size_t>(k) < h.file->Def().keys.size() ? h.file->Def().keys[k].key_size : 0;
    out->CopyFrom(h.cur, bytes);
  }

  // Runs a reading operation; made again when another process changed the
  // file while it read (the currency as it was before).
  template <typename Body>
  Status Reading(Handle& h, Body&& body) REQUIRES(mu_) {
    RecordFile& f = *h.file;
    uint64_t first_try = 0;
    for (int attempt = 0;; ++attempt) {
      if (attempt == 1) first_try = env_->NowMicros();
      if (attempt > 0 && !f.RetryRead(attempt - 1, first_try)) return RM_STATUS_FILE_IN_USE;
      const Status begin = CatchAllocationFailure([&] { return f.BeginRead(); });
      if (begin != kOk) {
        if (!f.EndRead()) continue;  // it read a page another process was writing
        return begin;
      }
      // A read through the file's view that met a page the file had lost
      // (cut by another program) is made again, from the file.
      const bool may_retry = f.SharedReads() || f.MapReads();
      if (may_retry) SaveCurrency(h, &saved_currency_);
      const uint64_t map_faults = f.MapFaults();
      f.BeginOperation();
      // A read that runs out of memory changed nothing: its status.
      Status s = CatchAllocationFailure(body);
      f.EndOperation();
      if (f.EndRead() && f.MapFaults() == map_faults) return s;
      if (may_retry) h.cur.CopyFrom(saved_currency_, kMaxKeyPart);
    }
  }

  // Calls on files kept on a database server (null: built without).
  Status ServerCall(const CallArgs& a, int op, BlockName name) REQUIRES(mu_);
  std::unique_ptr<ServerFiles> server_;

  // One call at a time: every caller's thread and the idle thread take mu_
  // for all they do, and the files (RecordFile and all below it) are only
  // touched with it held. The one exception is a commit's helper thread
  // (BackgroundWrite), which owns what it was handed until it is joined.
  Mutex mu_;
  Env* env_ GUARDED_BY(mu_);
  EngineSettings settings_ GUARDED_BY(mu_);
  uint64_t secret_ GUARDED_BY(mu_) = 0;
  std::vector<Handle> handles_ GUARDED_BY(mu_);
  std::vector<std::weak_ptr<RecordFile>> files_ GUARDED_BY(mu_);
  int lock_bias_ GUARDED_BY(mu_) = 0;                // of the call being served
  uint16_t call_buffer_length_ GUARDED_BY(mu_) = 0;  // its data buffer's length as given, with a lock bias
  bool flusher_running_ GUARDED_BY(mu_) = false;
  bool transaction_ GUARDED_BY(mu_) = false;
  struct TransactionLock {
    uint32_t handle;
    uint32_t generation;
    uint32_t address;
  };
  std::vector<TransactionLock> transaction_locks_ GUARDED_BY(mu_);  // taken inside the transaction
  std::vector<std::shared_ptr<RecordFile>> transaction_files_ GUARDED_BY(mu_);
  // Scratch of the call in progress (under mu_, like everything here).
  std::vector<uint8_t> record_;  // scratch
  Currency saved_currency_;      // scratch of Reading
  Currency before_lock_;         // scratch of the lock biases
  // Scratch of SetKeyCurrency; ReserveKeyScratch gives it room for any key
  // before a write, so that setting the currency after it needs no memory.
  KeyValue key_scratch_;
  void ReserveKeyScratch() REQUIRES(mu_) {
    key_scratch_.value.reserve(kMaxKeyPart);
    key_scratch_.key.reserve(kMaxKeyPart);
  }
};

}  // namespace moldar::engine
