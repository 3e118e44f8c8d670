/*
 * Wraps another Env so that chosen writes, syncs, thread starts and maps fail on demand and
 * unsynced changes can be undone later. Open wraps each base file in a FaultFile, and handles on
 * one path share a PathState: the size at the last sync plus the old content of sectors changed
 * since. A write is counted, then its old sectors are captured, then the base file changes; a
 * successful sync drops the captures. SimulateCrash writes captures back by seeded chance. The
 * mutex mu_ guards this shared state and is not recursive, so helpers that lock it must be called
 * without it.
 */
#include "engine/fault_env.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

namespace moldar::engine {

namespace {
// Capture and SimulateCrash must agree on this unit, because originals is keyed by offset /
// kSector: byte 1300 belongs to sector 2.
constexpr uint64_t kSector = 512;
}

// Owned jointly by paths_ and the open FaultFiles, so a handle can go on recording after Remove
// has dropped the map entry. SimulateCrash takes an empty vector in originals to mean a sector
// without synced content.
struct FaultEnv::PathState {
  std::string path;
  bool tracking = false;     // synced_size is known
  uint64_t synced_size = 0;  // file size at the last successful sync
  // Content at the last sync of every sector written since (sectors past
  // synced_size hold nothing).
  std::map<uint64_t, std::vector<uint8_t>> originals;
};

class FaultFile final : public File {
 public:
  // Locks mu_, so the caller must have released it. The first handle on an existing path takes the
  // current size as synced; later handles leave the shared baseline alone, or unsynced bytes would
  // start to count as synced.
  FaultFile(FaultEnv* env, std::unique_ptr<File> base, std::shared_ptr<FaultEnv::PathState> state)
      : env_(env), base_(std::move(base)), state_(std::move(state)) {
    std::lock_guard<std::mutex> lock(env_->mu_);
    if (!state_->tracking) {
      uint64_t size = 0;
      base_->Size(&size);
      state_->synced_size = size;
      state_->tracking = true;
    }
  }

  Status Read(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    return base_->Read(offset, buffer, n, got);
  }

  // Counting comes first, so a refused write leaves file and captures untouched. Capture must
  // precede the base write because it reads the old bytes from the base file.
  Status Write(uint64_t offset, const void* data, size_t n) override {
    if (!env_->CountWrite()) return RM_STATUS_IO_ERROR;
    Capture(offset, n);
    return base_->Write(offset, data, n);
  }

  Status WriteV(uint64_t offset, const struct iovec* iov, int count) override {
    if (!env_->CountWrite()) return RM_STATUS_IO_ERROR;
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    // The pieces are treated as one contiguous range: 100 and 412 bytes at offset 0 end at byte
    // 511 and touch sector 0 only.
    Capture(offset, total);
    return base_->WriteV(offset, iov, count);
  }

  Status Sync() override {
    if (!env_->CountSync()) return RM_STATUS_IO_ERROR;
    env_->Delay(&FaultEnv::sync_delay_);
    Status s = base_->Sync();
    // After a failed sync the baseline and the captures stay, so a simulated crash can still undo
    // the writes it should have secured.
    if (s != kOk) return s;
    std::lock_guard<std::mutex> lock(env_->mu_);
    uint64_t size = 0;
    base_->Size(&size);
    state_->synced_size = size;
    state_->originals.clear();
    return kOk;
  }

  void StartWriteback(uint64_t offset, uint64_t length) override {
    {
      std::lock_guard<std::mutex> lock(env_->mu_);
      env_->writeback_bytes_ += length;
    }
    base_->StartWriteback(offset, length);
  }

  Status Size(uint64_t* size) override { return base_->Size(size); }

  // Counts as a write. Only shrinking discards bytes, so only then is the tail captured: going
  // from 700 to 600 bytes covers bytes 600 to 699, all in sector 1.
  Status Truncate(uint64_t size) override {
    if (!env_->CountWrite()) return RM_STATUS_IO_ERROR;
    uint64_t current = 0;
    base_->Size(&current);
    if (size < current) Capture(size, current - size);
    return base_->Truncate(size);
  }

  Status Allocate(uint64_t offset, uint64_t length) override {
    if (!env_->CountWrite()) return RM_STATUS_IO_ERROR;
    return base_->Allocate(offset, length);
  }

  Status Lock(uint64_t start, uint64_t length, LockKind kind, bool wait) override {
    env_->Delay(&FaultEnv::lock_delay_);
    return base_->Lock(start, length, kind, wait);
  }
  void Unlock(uint64_t start, uint64_t length) override { base_->Unlock(start, length); }
  bool HeldByOthers(uint64_t start, uint64_t length) override { return base_->HeldByOthers(start, length); }
  void SerializeReaders(bool take) override { base_->SerializeReaders(take); }
  FileIdentity Identity() const override { return base_->Identity(); }
  FileOwner Owner() const override { return base_->Owner(); }
  Status Map(uint64_t length, std::unique_ptr<FileMap>* map) override {
    {
      std::lock_guard<std::mutex> lock(env_->mu_);
      // A refused map never reaches the base. maps_ grows only after the base has succeeded, so a
      // failure of the base itself shows up in neither counter.
      if (env_->fail_maps_) {
        ++env_->refused_maps_;
        return RM_STATUS_IO_ERROR;
      }
    }
    RM_TRY(base_->Map(length, map));
    std::lock_guard<std::mutex> lock(env_->mu_);
    ++env_->maps_;
    return kOk;
  }

 private:
  // Keeps the synced content of every sector of [offset, offset + n).
  void Capture(uint64_t offset, size_t n) {
    // With n zero at offset 0, offset + n - 1 would wrap around and the loop would run over a huge
    // range of sectors.
    if (n == 0) return;
    std::lock_guard<std::mutex> lock(env_->mu_);
    uint64_t first = offset / kSector;
    // The last sector is inclusive: 100 bytes at offset 1000 end at byte 1099, so sectors 1 and 2
    // are captured.
    uint64_t last = (offset + n - 1) / kSector;
    for (uint64_t s = first; s <= last; ++s) {
      // The first capture since the sync wins. A second write to the sector would otherwise store
      // unsynced bytes as if they were the synced ones.
      if (state_->originals.count(s)) continue;
      std::vector<uint8_t> old;
      uint64_t begin = s * kSector;
      if (begin < state_->synced_size) {
        // The sector holding the synced end is kept only up to that end: with synced_size 1300,
        // sector 2 starts at 1024 and keeps 276 bytes, while sector 3 gets an empty entry.
        old.resize(std::min<uint64_t>(kSector, state_->synced_size - begin));
        size_t got = 0;
        base_->Read(begin, old.data(), old.size(), &got);
        old.resize(got);
      }
      state_->originals.emplace(s, std::move(old));
    }
  }

  FaultEnv* env_;
  std::unique_ptr<File> base_;
  std::shared_ptr<FaultEnv::PathState> state_;
};

FaultEnv::FaultEnv(Env* base) : base_(base) {}
FaultEnv::~FaultEnv() = default;

std::shared_ptr<FaultEnv::PathState> FaultEnv::StateFor(const std::string& path) {
  std::lock_guard<std::mutex> lock(mu_);
  auto& slot = paths_[path];
  if (!slot) {
    slot = std::make_shared<PathState>();
    slot->path = path;
  }
  return slot;
}

Status FaultEnv::Open(const std::string& path, const OpenOptions& options, std::unique_ptr<File>* file) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // While frozen, an open that would create or empty a file is refused, but a plain open still
    // works, so the files can be inspected.
    if (frozen_ && (options.create || options.truncate)) return RM_STATUS_IO_ERROR;
  }
  // Must be asked before the base opens the file, since that open may create it.
  bool existed = base_->Exists(path);
  std::unique_ptr<File> base;
  RM_TRY(base_->Open(path, options, &base));
  auto state = StateFor(path);
  if (!existed || options.truncate) {
    // A new or emptied file: nothing of it is synced yet.
    std::lock_guard<std::mutex> lock(mu_);
    // Setting tracking here keeps the FaultFile constructor from taking the base file's size as
    // synced. The lock ends with this block because that constructor takes it again.
    state->tracking = true;
    state->synced_size = 0;
    state->originals.clear();
  }
  *file = std::make_unique<FaultFile>(this, std::move(base), state);
  return kOk;
}

bool FaultEnv::Exists(const std::string& path) { return base_->Exists(path); }

Status FaultEnv::Remove(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (frozen_) return RM_STATUS_IO_ERROR;
    // The next file opened under this name starts with a fresh state instead of inheriting
    // captures of the removed one.
    paths_.erase(path);
  }
  return base_->Remove(path);
}

Status FaultEnv::Rename(const std::string& from, const std::string& to) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (frozen_) return RM_STATUS_IO_ERROR;
    auto it = paths_.find(from);
    std::shared_ptr<PathState> moved;
    if (it != paths_.end()) {
      moved = it->second;
      paths_.erase(it);
    }
    // The replaced file's captures must not be applied to the file that takes its name. The moved
    // state is the same object, so open handles keep recording into it.
    paths_.erase(to);
    if (moved) {
      moved->path = to;
      paths_[to] = moved;
    }
  }
  return base_->Rename(from, to);
}

Status FaultEnv::SyncDirectoryOf(const std::string& path) { return base_->SyncDirectoryOf(path); }
uint64_t FaultEnv::NowMicros() { return base_->NowMicros(); }
void FaultEnv::Random(void* out, size_t n) { base_->Random(out, n); }

bool FaultEnv::StartThread(std::function<void()> body, std::thread* thread) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (fail_threads_) {
      ++refused_threads_;
      return false;
    }
  }
  return base_->StartThread(std::move(body), thread);
}

void FaultEnv::FailThreadStarts(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_threads_ = on;
}

uint64_t FaultEnv::RefusedThreads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return refused_threads_;
}

void FaultEnv::FailMaps(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_maps_ = on;
}

uint64_t FaultEnv::RefusedMaps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return refused_maps_;
}

uint64_t FaultEnv::Maps() const {
  std::lock_guard<std::mutex> lock(mu_);
  return maps_;
}

void FaultEnv::FailWriteAt(uint64_t k) {
  std::lock_guard<std::mutex> lock(mu_);
  // The target is an absolute count: with writes_ at 10 and k 3, the write that brings the counter
  // to 13 fails and later ones pass. Zero can mean off because CountWrite increments before it
  // compares.
  fail_write_at_ = k == 0 ? 0 : writes_ + k;
}
void FaultEnv::FailSyncAt(uint64_t k) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_sync_at_ = k == 0 ? 0 : syncs_ + k;
}
uint64_t FaultEnv::Writes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return writes_;
}
uint64_t FaultEnv::Syncs() const {
  std::lock_guard<std::mutex> lock(mu_);
  return syncs_;
}
uint64_t FaultEnv::WritebackBytes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return writeback_bytes_;
}
void FaultEnv::ResetCounters() {
  std::lock_guard<std::mutex> lock(mu_);
  writes_ = syncs_ = writeback_bytes_ = 0;
  // Armed failures are positions in the old count, so they are cancelled together with the
  // counters.
  fail_write_at_ = fail_sync_at_ = 0;
}

// Write, WriteV, Truncate and Allocate share this counter. The write chosen to fail is counted
// too, but writes refused while frozen are not.
bool FaultEnv::CountWrite() {
  std::lock_guard<std::mutex> lock(mu_);
  if (frozen_) return false;
  ++writes_;
  return writes_ != fail_write_at_;
}

void FaultEnv::SetSyncDelay(uint64_t micros) {
  std::lock_guard<std::mutex> lock(mu_);
  sync_delay_ = micros;
}

void FaultEnv::SetLockDelay(uint64_t micros) {
  std::lock_guard<std::mutex> lock(mu_);
  lock_delay_ = micros;
}

// Copies the chosen delay under mu_ and sleeps after releasing it, so that one slow sync or lock
// does not stall other threads that need the mutex.
void FaultEnv::Delay(uint64_t FaultEnv::*which) const {
  uint64_t micros = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    micros = this->*which;
  }
  if (micros > 0) std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

bool FaultEnv::CountSync() {
  std::lock_guard<std::mutex> lock(mu_);
  if (frozen_) return false;
  ++syncs_;
  return syncs_ != fail_sync_at_;
}

// Changes no file; it only makes later changes fail, including Remove and Rename, until
// SimulateCrash clears the flag.
void FaultEnv::Freeze() {
  std::lock_guard<std::mutex> lock(mu_);
  frozen_ = true;
}

// Works on base files directly, because a FaultFile would lock mu_ again and be refused while
// frozen. Paths and sectors are visited in map order, so the same seed and the same captures draw
// the same decisions.
void FaultEnv::SimulateCrash(double keep_probability, uint64_t seed) {
  std::lock_guard<std::mutex> lock(mu_);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coin(0.0, 1.0);
  for (auto& [path, state] : paths_) {
    if (!state->tracking || !base_->Exists(path)) continue;
    std::unique_ptr<File> f;
    OpenOptions o;
    if (base_->Open(path, o, &f) != kOk) continue;
    uint64_t size = 0;
    f->Size(&size);
    // Size and sectors are decided separately, so a file may keep its new length while losing data
    // in it. Draws lie in [0, 1), so probability 0 keeps nothing at this test.
    bool keep_size = coin(rng) < keep_probability;
    for (auto& [sector, old] : state->originals) {
      if (coin(rng) < keep_probability) continue;
      uint64_t begin = sector * kSector;
      if (old.empty()) {
        // The sector was past the synced end: its bytes are lost.
        if (begin < size) {
          // Zeroing stops at the current end so that it does not lengthen the file: with size
          // 1200, sector 2 gets 176 zeros.
          std::vector<uint8_t> zeros(std::min<uint64_t>(kSector, size - begin), 0);
          f->Write(begin, zeros.data(), zeros.size());
        }
      } else {
        f->Write(begin, old.data(), old.size());
      }
    }
    // Dropping the new size also cuts off appended sectors that won their own draw.
    if (!keep_size || size < state->synced_size) f->Truncate(state->synced_size);
    f->Sync();
    // What survived becomes the new synced baseline, so handles still open continue from the state
    // after the crash.
    f->Size(&state->synced_size);
    state->originals.clear();
  }
  frozen_ = false;
}

}  // namespace moldar::engine
