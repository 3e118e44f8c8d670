// The engine's seam to the operating system: files, byte-range locks, the
// clock. PosixEnv is the real one; FaultEnv (fault_env.h) wraps another Env
// to fail chosen writes and syncs or to simulate a crash.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/status.h"

namespace moldar::engine {

enum class LockKind { kShared, kExclusive };

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

class File {
 public:
  virtual ~File() = default;
  // Reads up to n bytes at offset; *got is what was read (less at the end).
  virtual Status Read(uint64_t offset, void* buffer, size_t n, size_t* got) = 0;
  // Reads into the buffers one after the other from offset; *got is what
  // was read in all (less at the end of the file).
  virtual Status ReadV(uint64_t offset, const struct iovec* iov, int count, size_t* got);
  virtual Status Write(uint64_t offset, const void* data, size_t n) = 0;
  // Writes the buffers one after the other from offset.
  virtual Status WriteV(uint64_t offset, const struct iovec* iov, int count);
  virtual Status Sync() = 0;
  // Starts writing [offset, offset + length) to disk without waiting for
  // it, so that the disk works while more is written; a later Sync still
  // waits for everything. Only a hint: nothing fails.
  virtual void StartWriteback(uint64_t /*offset*/, uint64_t /*length*/) {}
  // A big write hands the disk what it wrote every this many bytes; smaller
  // writes never ask for writeback.
  static constexpr uint64_t kWritebackStep = 8u << 20;
  virtual Status Size(uint64_t* size) = 0;
  virtual Status Truncate(uint64_t size) = 0;
  // Reserves disk space for [offset, offset + length) (preallocation).
  virtual Status Allocate(uint64_t offset, uint64_t length) = 0;
  // Open-file-description byte-range lock. Returns RM_STATUS_FILE_IN_USE
  // when another holder refuses it and wait is false.
  virtual Status Lock(uint64_t start, uint64_t length, LockKind kind, bool wait) = 0;
  virtual void Unlock(uint64_t start, uint64_t length) = 0;
  virtual FileIdentity Identity() const = 0;
};

struct OpenOptions {
  bool write = true;       // open for reading and writing
  bool create = false;     // create when missing
  bool exclusive = false;  // with create: fail with RM_STATUS_FILE_EXISTS when present
  bool truncate = false;   // empty the file
};

class Env {
 public:
  virtual ~Env() = default;
  // Status: 0, RM_STATUS_FILE_NOT_FOUND, RM_STATUS_FILE_EXISTS,
  // RM_STATUS_ACCESS_DENIED, RM_STATUS_INVALID_FILE_NAME, RM_STATUS_IO_ERROR.
  virtual Status Open(const std::string& path, const OpenOptions& options, std::unique_ptr<File>* file) = 0;
  virtual bool Exists(const std::string& path) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Renames from to to, replacing what to names.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Makes the directory entries of the directory holding path durable.
  virtual Status SyncDirectoryOf(const std::string& path) = 0;
  virtual uint64_t NowMicros() = 0;
  // Fills n bytes with unpredictable values.
  virtual void Random(void* out, size_t n) = 0;
  // Starts a thread running body into *thread; false when the system
  // cannot start one (nothing runs; the caller then does the work itself).
  virtual bool StartThread(std::function<void()> body, std::thread* thread);
};

// The process's real environment.
Env* DefaultEnv();

// Maps an errno value to a status.
Status StatusFromErrno(int error);

}  // namespace moldar::engine
