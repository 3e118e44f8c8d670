#include "engine/shared_state.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "engine/status_detail.h"

namespace moldar::engine {

namespace {
constexpr uint64_t kMagic = 0x4D52485352444C4Dull;  // "MLDRSHRM"
constexpr uint32_t kVersion = 2;
constexpr size_t kLogSize = 1 << 16;  // page numbers kept
constexpr size_t kLockSlots = 4096;   // record locks registered
}  // namespace

struct SharedState::Region {
  uint64_t magic;
  uint64_t salt;
  uint32_t version;
  uint32_t reserved;
  uint64_t device;  // the record file's identity: one region per file
  uint64_t inode;
  alignas(64) std::atomic<uint64_t> sequence;
  std::atomic<uint64_t> change;
  std::atomic<uint64_t> log_head;
  std::atomic<uint64_t> journal_started;
  std::atomic<uint64_t> journal_epoch;
  std::atomic<uint64_t> journal_end;
  std::atomic<uint64_t> wanted;
  std::atomic<uint64_t> transaction;
  std::atomic<uint64_t> record_locks;
  alignas(64) std::atomic<uint32_t> log[kLogSize];
  struct LockSlot {
    std::atomic<uint64_t> address;  // address + 1; 0: free
    std::atomic<int32_t> pid;
    int32_t reserved;
  } locks[kLockSlots];
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "shared counters must be lock-free");

namespace {

std::string RegionPathFor(const std::string& file_path) {
  size_t slash = file_path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : file_path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? file_path : file_path.substr(slash + 1);
  return dir + "." + name + ".shm";
}

}  // namespace

SharedState::~SharedState() {
  if (region_) munmap(region_, size_);
}

namespace {

// Opens the region's file: never through a symbolic link, made with
// O_EXCL and the record file's permission bits. *created: made here;
// *writable: opened for writing (a reader who may not write the region
// maps it read-only).
int OpenRegion(const std::string& path, const FileOwner& owner, bool alone, bool* created, bool* writable,
               Status* refused) {
  *refused = kOk;
  for (int attempt = 0; attempt < 4; ++attempt) {
    *created = false;
    *writable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, owner.mode & 0666);
    if (fd >= 0) {
      AdoptOwner(fd, owner);
      *created = true;
      return fd;
    }
    if (errno != EEXIST) {
      // A directory we may not write: no region. Anything else (no room
      // for the file, no descriptor left) is a failure, with its reason:
      // alone, this process goes on without a region; with others at the
      // file it cannot share it, and says why.
      const int error = errno;
      if (error == EACCES || error == EPERM || error == EROFS) return -1;
      NoteSystemFailure(error, "creating", path);
      if (alone) return -1;
      *refused = StatusFromErrno(error);
      if (*refused == RM_STATUS_FILE_EXISTS) *refused = RM_STATUS_IO_ERROR;
      return -1;
    }
    fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      *writable = false;
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile
    struct stat st;
    const bool trusted = fd >= 0 && fstat(fd, &st) == 0 &&
                         SideFileTrusted(owner, S_ISREG(st.st_mode), st.st_nlink, st.st_uid, st.st_gid);
    if (trusted && (*writable || !alone)) return fd;
    if (fd >= 0) ::close(fd);
    // A symbolic link, a file of another user, or (alone) a region left by
    // a process of another user that is gone: with nobody else at the
    // file, take the name back; otherwise refuse.
    if (alone && ::unlink(path.c_str()) == 0) continue;
    if (alone && !trusted) {
      NoteSystemFailure(EPERM, "opening", path);  // not ours, and not to be removed
      *refused = RM_STATUS_ACCESS_DENIED;
      return -1;
    }
    if (alone) return -1;  // left by another user and not ours to remove: go without
    if (!trusted) NoteSystemFailure(EPERM, "opening", path);
    *refused = trusted ? Status{kOk} : Status{RM_STATUS_ACCESS_DENIED};
    return -1;
  }
  return -1;
}

}  // namespace

Status SharedState::Attach(const std::string& db_path, uint64_t salt, bool alone, const FileOwner& owner,
                           const FileIdentity& identity, std::unique_ptr<SharedState>* out) {
  out->reset();
  const std::string path = RegionPathFor(db_path);
  bool created = false;
  bool writable = true;
  Status refused = kOk;
  int fd = OpenRegion(path, owner, alone, &created, &writable, &refused);
  if (fd < 0) return refused;  // kOk: no region, this process alone shares nothing
  const size_t size = sizeof(Region);
  // The region's blocks are reserved before it is mapped: a mapped page the
  // disk cannot back would kill the process (SIGBUS) the moment it is
  // touched. A region of a process at work is whole already.
  struct stat st;
  Status s = kOk;
  if (fstat(fd, &st) != 0) {
    NoteSystemFailure(errno, "examining", path);
    s = RM_STATUS_IO_ERROR;
  }
  if (s == kOk && writable &&
      (static_cast<size_t>(st.st_size) < size || static_cast<size_t>(st.st_blocks) * 512 < size)) {
    const int r = posix_fallocate(fd, 0, static_cast<off_t>(size));
    if (r != 0) {
      NoteSystemFailure(r, "reserving space for", path);
      s = StatusFromErrno(r) == RM_STATUS_DISK_FULL ? RM_STATUS_DISK_FULL : RM_STATUS_IO_ERROR;
    }
  } else if (s == kOk && static_cast<size_t>(st.st_size) < size) {
    s = RM_STATUS_FILE_IN_USE;  // read-only and not whole: its maker is still at work
  }
  void* p = MAP_FAILED;
  if (s == kOk) {
    p = mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
      NoteSystemFailure(errno, "mapping", path);
      s = RM_STATUS_IO_ERROR;
    }
  }
  ::close(fd);
  if (s != kOk) {
    if (created || alone) ::unlink(path.c_str());  // never leave a region that would fail the next open too
    return s;
  }
  std::unique_ptr<SharedState> state(new SharedState);
  state->path_ = path;
  state->region_ = static_cast<Region*>(p);
  state->size_ = size;
  state->writable_ = writable;
  Region* r = state->region_;
  const bool same_file = r->magic == kMagic && r->version == kVersion && r->salt == salt &&
                         r->device == identity.device && r->inode == identity.inode;
  if (!alone && (created || !same_file)) {
    // Others have the file open, but not through this region: they reached
    // it under another name (a hard link) or went without a region. Two
    // regions of one file would let each overwrite the other's commits.
    if (created) ::unlink(path.c_str());
    return RM_STATUS_FILE_IN_USE;
  }
  if (alone || !same_file) {
    if (!writable) return kOk;  // cannot start it afresh: go on alone, sharing nothing
    // Nobody else has the file: start the region afresh.
    std::memset(static_cast<void*>(r), 0, size);
    r->salt = salt;
    r->version = kVersion;
    r->device = identity.device;
    r->inode = identity.inode;
    r->change.store(1);
    r->magic = kMagic;
  }
  *out = std::move(state);
  return kOk;
}

uint64_t SharedState::Sequence() const { return region_->sequence.load(std::memory_order_acquire); }

void SharedState::BeginChange() {
  if (!writable_) return;
  uint64_t s = region_->sequence.load(std::memory_order_relaxed);
  if ((s & 1) == 0) region_->sequence.store(s + 1, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void SharedState::EndChange() {
  if (!writable_) return;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  uint64_t s = region_->sequence.load(std::memory_order_relaxed);
  if (s & 1) region_->sequence.store(s + 1, std::memory_order_release);
}

uint64_t SharedState::Change() const { return region_->change.load(std::memory_order_acquire); }
uint64_t SharedState::LogHead() const { return region_->log_head.load(std::memory_order_acquire); }

void SharedState::LogPages(const uint32_t* pages, size_t n) {
  if (!writable_) return;
  uint64_t head = region_->log_head.load(std::memory_order_relaxed);
  for (size_t i = 0; i < n; ++i) region_->log[(head + i) % kLogSize].store(pages[i], std::memory_order_relaxed);
  region_->log_head.store(head + n, std::memory_order_release);
  region_->change.fetch_add(1, std::memory_order_acq_rel);
}

bool SharedState::PagesChanged(uint64_t from, uint64_t to, std::vector<uint32_t>* pages) const {
  pages->clear();
  if (to < from || to - from > kLogSize) return false;
  for (uint64_t i = from; i < to; ++i) pages->push_back(region_->log[i % kLogSize].load(std::memory_order_relaxed));
  // Entries read while a writer wrapped around are not to be trusted.
  return region_->log_head.load(std::memory_order_acquire) - from <= kLogSize;
}

bool SharedState::JournalStarted() const { return region_->journal_started.load() != 0; }
uint64_t SharedState::JournalEpoch() const { return region_->journal_epoch.load(); }
uint64_t SharedState::JournalEnd() const { return region_->journal_end.load(); }

void SharedState::PublishJournal(bool started, uint64_t epoch, uint64_t end) {
  if (!writable_) return;
  region_->journal_epoch.store(epoch);
  region_->journal_end.store(end);
  region_->journal_started.store(started ? 1 : 0);
}

void SharedState::SetWanted(bool on) {
  if (writable_) region_->wanted.store(on ? 1 : 0);
}
bool SharedState::Wanted() const { return region_->wanted.load() != 0; }
void SharedState::SetTransaction(bool on) {
  if (writable_) region_->transaction.store(on ? 1 : 0);
}
bool SharedState::Transaction() const { return region_->transaction.load() != 0; }

void SharedState::RegisterLock(uint32_t address, int32_t pid) {
  if (!writable_) return;
  region_->record_locks.fetch_add(1);
  for (size_t i = 0; i < kLockSlots; ++i) {
    uint64_t expected = 0;
    if (region_->locks[(address + i) % kLockSlots].address.compare_exchange_strong(expected, uint64_t{address} + 1)) {
      region_->locks[(address + i) % kLockSlots].pid.store(pid);
      return;
    }
  }
}

void SharedState::UnregisterLock(uint32_t address, int32_t pid) {
  if (!writable_) return;
  for (size_t i = 0; i < kLockSlots; ++i) {
    auto& slot = region_->locks[(address + i) % kLockSlots];
    if (slot.address.load() == uint64_t{address} + 1 && slot.pid.load() == pid) {
      slot.pid.store(0);
      slot.address.store(0);
      break;
    }
  }
  uint64_t n = region_->record_locks.load();
  while (n > 0 && !region_->record_locks.compare_exchange_weak(n, n - 1)) {
  }
}

int32_t SharedState::LockHolder(uint32_t address) const {
  for (size_t i = 0; i < kLockSlots; ++i) {
    const auto& slot = region_->locks[(address + i) % kLockSlots];
    if (slot.address.load() == uint64_t{address} + 1) return slot.pid.load();
  }
  return 0;
}

uint64_t SharedState::RecordLocks() const { return region_->record_locks.load(); }

void SharedState::Remove() { ::unlink(path_.c_str()); }

}  // namespace moldar::engine
