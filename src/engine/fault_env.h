// FaultEnv: an Env wrapper for tests. It can fail the k-th write or sync
// (counted over every file it opened), and it can simulate a crash: every
// byte written since the last successful sync of its file is either kept or
// put back as it was, sector by sector, as a disk losing power might.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/env.h"

namespace moldar::engine {

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env* base);
  ~FaultEnv() override;

  Status Open(const std::string& path, const OpenOptions& options, std::unique_ptr<File>* file) override;
  bool Exists(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status SyncDirectoryOf(const std::string& path) override;
  uint64_t NowMicros() override;
  void Random(void* out, size_t n) override;
  bool StartThread(std::function<void()> body, std::thread* thread) override;

  // The k-th write (k counted from 1 over all files, from now on) fails
  // with RM_STATUS_IO_ERROR and changes nothing; 0 turns it off.
  void FailWriteAt(uint64_t k);
  // The same for syncs.
  void FailSyncAt(uint64_t k);
  uint64_t Writes() const;
  uint64_t Syncs() const;
  // Bytes the engine asked to be written back early (File::StartWriteback).
  uint64_t WritebackBytes() const;
  void ResetCounters();

  // Every sync, or every lock request, takes this long more (0: none), to
  // widen the windows between processes that timing tests look into.
  void SetSyncDelay(uint64_t micros);
  void SetLockDelay(uint64_t micros);

  // While on, no thread can be started (StartThread answers false), as when
  // the system has none left to give.
  void FailThreadStarts(bool on);
  uint64_t RefusedThreads() const;

  // While on, no file can be mapped for reading (File::Map fails), as when
  // the system has no address space or mappings left to give.
  void FailMaps(bool on);
  uint64_t RefusedMaps() const;
  uint64_t Maps() const;  // made

  // From now on every write, sync and truncate fails, as after a crash.
  void Freeze();
  // Puts back unsynced bytes: keep_probability 0 drops every unsynced write,
  // 1 keeps them all, in between each 512-byte sector is decided by seed.
  // Then thaws the environment.
  void SimulateCrash(double keep_probability, uint64_t seed);

  struct PathState;

 private:
  friend class FaultFile;
  bool CountWrite();  // false when this write must fail
  bool CountSync();
  void Delay(uint64_t FaultEnv::*which) const;
  std::shared_ptr<PathState> StateFor(const std::string& path);

  Env* base_;
  // The engine's callers, its idle thread and a commit's helper thread all
  // write through this Env: every member below is touched with mu_ held.
  mutable std::mutex mu_;
  uint64_t writes_ = 0;
  uint64_t syncs_ = 0;
  uint64_t writeback_bytes_ = 0;
  uint64_t fail_write_at_ = 0;
  uint64_t fail_sync_at_ = 0;
  uint64_t sync_delay_ = 0;
  uint64_t lock_delay_ = 0;
  bool frozen_ = false;
  bool fail_threads_ = false;
  bool fail_maps_ = false;
  uint64_t refused_maps_ = 0;
  uint64_t maps_ = 0;
  uint64_t refused_threads_ = 0;
  std::map<std::string, std::shared_ptr<PathState>> paths_;
};

}  // namespace moldar::engine
