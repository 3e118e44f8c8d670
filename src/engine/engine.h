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

  int16_t Call(const CallArgs& args);

  // Seams for tests. SetEnv(nullptr) returns to the real environment.
  void SetEnv(Env* env);
  void SetSettings(const EngineSettings& settings);
  EngineSettings settings();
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

  // Called in a child process after fork: the parent's handles are not ours.
  void ForgetAfterFork();
  void LockForFork();

  // Accelerated batches that wait with the writer lock held are committed
  // by a background thread once idle, or when another process asks.
  void StartFlusher();
  void FlusherLoop();
  void UnlockForFork() { mu_.unlock(); }

 private:
  Engine();

  Status Dispatch(const CallArgs& a);
  Handle* HandleOf(const void* block);

  // Files and the record manager.
  Status Open(const CallArgs& a);
  Status Close(const CallArgs& a, Handle& h);
  Status Create(const CallArgs& a);
  Status Stat(const CallArgs& a, Handle& h);
  Status Version(const CallArgs& a);
  // Check File (36): the file's state, and with key number 1 a full check.
  Status CheckFile(const CallArgs& a, Handle& h);
  Status CloseEverything();

  // Transactions.
  Status BeginTransaction();
  Status EndTransaction();
  Status AbortTransaction();
  // Before a write inside a transaction: the file joins it.
  Status JoinTransaction(Handle& h);
  // After a write that failed half-way inside a transaction: it is over.
  void AfterWrite(Handle& h, Status s);
  // Closes the files of an ended transaction that no handle has open.
  Status CloseOrphans();

  // Record writes.
  Status Insert(const CallArgs& a, Handle& h);
  Status Update(const CallArgs& a, Handle& h);
  Status Delete(const CallArgs& a, Handle& h);

  // Owners and supplemental indexes (owner_ops.cpp).
  Status SetOwner(const CallArgs& a, Handle& h);
  Status ClearOwner(const CallArgs& a, Handle& h);
  Status CreateSupplementalIndex(const CallArgs& a, Handle& h);
  Status DropSupplementalIndex(const CallArgs& a, Handle& h);

  // Record locks.
  Status CheckLockBias(const Handle& h) const;
  Status LockAfterRead(const CallArgs& a, Handle& h, const Currency& before, Status read, int key);
  Status Unlock(const CallArgs& a, Handle& h);
  void ReleaseLocks(Handle& h);
  void ReleaseLock(Handle& h, uint32_t address);

  // Reads.
  Status GetByKey(const CallArgs& a, Handle& h, int op);
  Status GetDirect(const CallArgs& a, Handle& h);
  Status GetPosition(const CallArgs& a, Handle& h);
  Status Step(const CallArgs& a, Handle& h, int op);

  // Helpers.
  Status CheckKeyBuffer(const CallArgs& a, const RecordFile& f, int key);
  Status Deliver(const CallArgs& a, Handle& h, int key, const TreePos& pos, const uint8_t* entry);
  Status DeliverRecord(const CallArgs& a, Handle& h, uint32_t address, int key);
  Status DeliverRecord(const CallArgs& a, Handle& h, const SlotRef& slot, int key);
  void SetKeyCurrency(Handle& h, int key, const std::vector<uint8_t>& record, const SlotInfo& info);
  Status ResolveKey(Handle& h, TreePos* pos, bool* on, bool* found);
  bool Durable(const Handle& h) const { return h.mode != RM_MODE_ACCELERATED; }
  // Copies the handle's currency (only the used part of its key entry).
  static void SaveCurrency(const Handle& h, Currency* out) {
    const int k = h.cur.key.key;
    const size_t bytes =
        k >= 0 && static_cast<size_t>(k) < h.file->def().keys.size() ? h.file->def().keys[k].key_size : 0;
    out->CopyFrom(h.cur, bytes);
  }

  // Runs a reading operation; made again when another process changed the
  // file while it read (the currency as it was before).
  template <typename Body>
  Status Reading(Handle& h, Body body) {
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
      const bool may_retry = f.shared_reads();
      if (may_retry) SaveCurrency(h, &saved_currency_);
      f.BeginOperation();
      // A read that runs out of memory changed nothing: its status.
      Status s = CatchAllocationFailure(body);
      f.EndOperation();
      if (f.EndRead()) return s;
      if (may_retry) h.cur.CopyFrom(saved_currency_, kMaxKeyPart);
    }
  }

  // Calls on files kept on a database server (null: built without).
  Status ServerCall(const CallArgs& a, int op, BlockName name);
  std::unique_ptr<ServerFiles> server_;

  std::mutex mu_;
  Env* env_;
  EngineSettings settings_;
  uint64_t secret_ = 0;
  std::vector<Handle> handles_;
  std::vector<std::weak_ptr<RecordFile>> files_;
  int lock_bias_ = 0;  // of the call being served
  bool flusher_running_ = false;
  bool transaction_ = false;
  struct TransactionLock {
    uint32_t handle;
    uint32_t generation;
    uint32_t address;
  };
  std::vector<TransactionLock> transaction_locks_;  // taken inside the transaction
  std::vector<std::shared_ptr<RecordFile>> transaction_files_;
  std::vector<uint8_t> record_;  // scratch
  Currency saved_currency_;      // scratch of Reading
  Currency before_lock_;         // scratch of the lock biases
  // Scratch of SetKeyCurrency; ReserveKeyScratch gives it room for any key
  // before a write, so that setting the currency after it needs no memory.
  KeyValue key_scratch_;
  void ReserveKeyScratch() {
    key_scratch_.value.reserve(kMaxKeyPart);
    key_scratch_.key.reserve(kMaxKeyPart);
  }
};

}  // namespace moldar::engine
