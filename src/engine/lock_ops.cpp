// Record locks: the lock biases of the reading operations, Unlock, and the
// locks Update, Delete, Close and the end of a transaction let go of.
#include <algorithm>
#include <cstring>

#include "engine/byte_io.h"
#include "engine/engine.h"

namespace moldar::engine {

Status Engine::CheckLockBias(const Handle& h) const {
  if (lock_bias_ == 0) return kOk;
  const bool multiple = lock_bias_ >= RM_LOCK_MULTIPLE_WAIT;
  // A handle holds single-record locks or multiple-record locks, not both.
  if (multiple ? h.single_lock != 0 : !h.multiple_locks.empty()) return RM_STATUS_LOCK_TYPES_INCOMPATIBLE;
  return kOk;
}

Status Engine::LockAfterRead(const CallArgs& a, Handle& h, const Currency& before, Status read, int key) {
  if (lock_bias_ == 0 ||
      (read != kOk && read != RM_STATUS_DATA_BUFFER_TOO_SHORT && read != RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT)) {
    return read;
  }
  RecordFile& f = *h.file;
  const uint32_t address = h.cur.record;
  const bool multiple = lock_bias_ >= RM_LOCK_MULTIPLE_WAIT;
  const bool wait = lock_bias_ == RM_LOCK_SINGLE_WAIT || lock_bias_ == RM_LOCK_MULTIPLE_WAIT;
  const bool held =
      multiple ? std::count(h.multiple_locks.begin(), h.multiple_locks.end(), address) > 0 : h.single_lock == address;
  if (held) return read;
  const uint64_t seen = f.ChangeCounter();
  Status s = f.LockRecord(address, wait);
  if (s != kOk) {
    h.cur.CopyFrom(before, kMaxKeyPart);  // the record was not read
    return s;
  }
  if (multiple) {
    h.multiple_locks.push_back(address);
  } else {
    if (h.single_lock != 0) f.UnlockRecord(h.single_lock);
    h.single_lock = address;
  }
  if (transaction_) {
    transaction_locks_.push_back({static_cast<uint32_t>(&h - handles_.data()), h.generation, address});
  }
  // While we waited the holder may have changed or deleted the record:
  // hand back what is there now.
  if (wait) {
    Status again = Reading(h, [&]() REQUIRES(mu_) -> Status {
      if (f.ChangeCounter() == seen) return read;
      if (a.data_length) *a.data_length = call_buffer_length_;  // the first read set it to the old record's length
      return DeliverRecord(a, h, address, key);
    });
    if (again != kOk && again != RM_STATUS_DATA_BUFFER_TOO_SHORT && again != RM_STATUS_COMPRESSION_BUFFER_TOO_SHORT) {
      ReleaseLock(h, address);
      return again == RM_STATUS_INVALID_RECORD_ADDRESS ? Status{RM_STATUS_RECORD_CHANGED} : again;
    }
    return again;
  }
  return read;
}

void Engine::ReleaseLock(Handle& h, uint32_t address) {
  if (!h.file) return;
  if (h.single_lock == address) {
    h.file->UnlockRecord(address);
    h.single_lock = 0;
  }
  auto it = std::find(h.multiple_locks.begin(), h.multiple_locks.end(), address);
  if (it != h.multiple_locks.end()) {
    h.file->UnlockRecord(address);
    h.multiple_locks.erase(it);
  }
}

void Engine::ReleaseLocks(Handle& h) {
  if (!h.file) return;
  if (h.single_lock) h.file->UnlockRecord(h.single_lock);
  for (uint32_t address : h.multiple_locks) h.file->UnlockRecord(address);
  h.single_lock = 0;
  h.multiple_locks.clear();
}

Status Engine::Unlock(const CallArgs& a, Handle& h) {
  if (a.key_number >= 0) {
    if (h.single_lock) ReleaseLock(h, h.single_lock);
    return kOk;
  }
  if (a.key_number == -1) {
    // One multiple-record lock, named by the record's address.
    if (a.data == nullptr || a.data_length == nullptr || *a.data_length < 4) {
      return RM_STATUS_DATA_BUFFER_TOO_SHORT;
    }
    const uint32_t address = Load32(a.data);
    if (std::find(h.multiple_locks.begin(), h.multiple_locks.end(), address) == h.multiple_locks.end()) {
      return RM_STATUS_FILE_LOCK_ERROR;
    }
    ReleaseLock(h, address);
    return kOk;
  }
  if (a.key_number == -2) {
    for (uint32_t address : h.multiple_locks) h.file->UnlockRecord(address);
    h.multiple_locks.clear();
    return kOk;
  }
  return RM_STATUS_INVALID_KEY_NUMBER;
}

}  // namespace moldar::engine
