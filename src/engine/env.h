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

// Who owns a file and its permission bits, as found when it was opened.
struct FileOwner {
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t mode = 0644;  // permission bits only
};

// A read-only view of a file's first length() bytes in memory, shared with
// the kernel's cache of the file (what a process writing the file wrote is
// seen at once). Reading a part of it that the file no longer holds (the
// file was cut under it) never kills the process: that part reads as
// zeros from then on and Faults() counts up, so that a reader can tell
// and read the file again.
class FileMap {
 public:
  virtual ~FileMap() = default;
  virtual const uint8_t* Data() const = 0;
  virtual uint64_t Length() const = 0;
  // How often a read of the view met a part the file had lost (rising).
  virtual uint64_t Faults() const = 0;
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
  // True when another open file description holds a lock on a byte of
  // [start, start + length): a question a read-only descriptor may ask
  // even of an exclusive lock it could not take.
  virtual bool HeldByOthers(uint64_t start, uint64_t length) = 0;
  // A lock of the whole file that descriptors opened for reading take one
  // at a time (they cannot take an exclusive byte-range lock); where the
  // system refuses it, nothing is waited for.
  virtual void SerializeReaders(bool take) = 0;
  virtual FileIdentity Identity() const = 0;
  virtual FileOwner Owner() const { return {}; }
  // Maps the file's first length bytes for reading (length > 0). A file
  // that cannot be mapped answers a status (RM_STATUS_IO_ERROR by
  // default: a file of no real descriptor); the caller then reads with
  // Read.
  virtual Status Map(uint64_t /*length*/, std::unique_ptr<FileMap>* /*map*/) { return RM_STATUS_IO_ERROR; }
};

struct OpenOptions {
  bool write = true;       // open for reading and writing
  bool create = false;     // create when missing
  bool exclusive = false;  // with create: fail with RM_STATUS_FILE_EXISTS when present
  bool truncate = false;   // empty the file
  // A file that lives beside a record file (its journal) and belongs to
  // it: never reached through a symbolic link, created with O_EXCL and the
  // record file's permission bits (and owner and group, where the process
  // may give them), and refused (RM_STATUS_ACCESS_DENIED) when what is
  // there is not a regular file of one link whose owner may be trusted
  // (SideFileTrusted).
  const FileOwner* side_of = nullptr;
};

// Whether a file beside a record file, found with the attributes in st_*,
// may be used as one of its side files: a regular file with one link,
// owned by the caller, by the record file's owner, by root, or by someone
// the record file's bits let write it anyway.
bool SideFileTrusted(const FileOwner& record_file, bool regular, uint64_t links, uint32_t uid, uint32_t gid);

// Gives a side file just created the record file's permission bits, and
// its owner and group where the process may.
void AdoptOwner(int fd, const FileOwner& record_file);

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
