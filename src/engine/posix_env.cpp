// PosixEnv: files through pread/pwrite/fdatasync, locks through
// open-file-description byte-range locks.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

#include "engine/env.h"
#include "engine/status_detail.h"

namespace moldar::engine {

// Codes without a case of their own, EAGAIN and ELOOP among them, come out as an I/O error. A
// caller that wants another answer must translate the code first, as OpenSideFile does with ELOOP.
Status StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return RM_STATUS_FILE_NOT_FOUND;
    case EEXIST:
      return RM_STATUS_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
      return RM_STATUS_ACCESS_DENIED;
    case ENAMETOOLONG:
    case EISDIR:
      return RM_STATUS_INVALID_FILE_NAME;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return RM_STATUS_DISK_FULL;
    case EMFILE:
    case ENFILE:
      return RM_STATUS_TOO_MANY_FILES;
    default:
      return RM_STATUS_IO_ERROR;
  }
}

bool SideFileTrusted(const FileOwner& record_file, bool regular, uint64_t links, uint32_t uid, uint32_t gid) {
  // A second hard link would mean that writes to the side file also change a file known under
  // another name.
  if (!regular || links != 1) return false;
  if (uid == ::geteuid() || uid == record_file.uid || uid == 0) return true;
  // Whoever may write the record file may as well own its side files.
  if (record_file.mode & S_IWOTH) return true;
  // With a record file of mode 0664 and group 100, a side file of group 100 passes whoever its
  // owner is; with mode 0644 it does not.
  return (record_file.mode & S_IWGRP) && gid == record_file.gid;
}

void AdoptOwner(int fd, const FileOwner& record_file) {
  // Group and owner first: changing them may clear set-id bits, never the
  // permission bits asked for after.
  if (::geteuid() == 0) {
    (void)!::fchown(fd, record_file.uid, record_file.gid);
  } else {
    (void)!::fchown(fd, static_cast<uid_t>(-1), record_file.gid);  // allowed when we are of that group
  }
  (void)!::fchmod(fd, record_file.mode & 0666);
}

// Fills the buffers one after another. *got counts only buffers whose Read succeeded, so after a
// failure it still tells how many leading bytes are good.
Status File::ReadV(uint64_t offset, const struct iovec* iov, int count, size_t* got) {
  *got = 0;
  for (int i = 0; i < count; ++i) {
    size_t n = 0;
    RM_TRY(Read(offset + *got, iov[i].iov_base, iov[i].iov_len, &n));
    *got += n;
    // A buffer not filled means the file ended there; reading on could not add bytes that join up
    // with these.
    if (n < iov[i].iov_len) break;
  }
  return kOk;
}

// Not atomic: when one buffer fails, those before it are already written.
Status File::WriteV(uint64_t offset, const struct iovec* iov, int count) {
  for (int i = 0; i < count; ++i) {
    RM_TRY(Write(offset, iov[i].iov_base, iov[i].iov_len));
    offset += iov[i].iov_len;
  }
  return kOk;
}

bool Env::StartThread(std::function<void()> body, std::thread* thread) {
  try {
    *thread = std::thread(std::move(body));
  } catch (const std::system_error&) {  // no thread to be had (EAGAIN)
    return false;
  } catch (const std::bad_alloc&) {  // nor the memory to start one
    return false;
  }
  return true;
}

namespace {

// Views of files in memory. Reading a page of a view that its file no
// longer holds (another program cut the file) raises SIGBUS; the handler
// below, installed with the first view, puts zero pages over the rest of
// that view and counts the fault, so that the reader sees a page that
// fails its checksum and reads the file again. A fault anywhere else goes
// on to the handler that was there before, or takes its default course.
struct ViewSlot {
  // begin is the gate for the signal handler: while it is 0 the handler passes the slot by and
  // does not look at end.
  std::atomic<uintptr_t> begin{0};  // 0: free
  std::atomic<uintptr_t> end{0};
  std::atomic<uint64_t> faults{0};
  // Apart from begin, because a slot is claimed before its mapping exists and given back only
  // after the mapping is gone.
  std::atomic<bool> taken{false};
};
constexpr size_t kViewSlots = 256;
// A fixed array of atomics, so that the signal handler can walk it without taking a lock or
// allocating memory.
ViewSlot g_views[kViewSlots];
struct sigaction g_previous_bus_handler;
uintptr_t g_system_page = 4096;

void OnBusError(int signal_number, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (ViewSlot& v : g_views) {
    const uintptr_t begin = v.begin.load(std::memory_order_acquire);
    if (begin == 0 || at < begin) continue;
    const uintptr_t end = v.end.load(std::memory_order_acquire);
    if (at >= end) continue;
    // The mapping must start on a page boundary: with 4096-byte pages a fault at 0x70003210 is
    // patched from 0x70003000 on.
    const uintptr_t from = at & ~(g_system_page - 1);
    // MAP_FIXED replaces the file's pages in place. When the handler returns, the faulting load
    // runs again and reads zeros. Everything up to the view's end is replaced at once, so later
    // reads there do not fault again, and one count can stand for many pages.
    if (::mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
        MAP_FAILED) {
      v.faults.fetch_add(1, std::memory_order_release);
      return;
    }
    break;
  }
  const struct sigaction& before = g_previous_bus_handler;
  // SA_SIGINFO says which of the two handler forms was registered; calling the other one would
  // pass the wrong arguments.
  if (before.sa_flags & SA_SIGINFO) {
    before.sa_sigaction(signal_number, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(signal_number);
  } else {
    // Nobody else wants it: the fault happens again and ends the process.
    struct sigaction none = {};
    none.sa_handler = SIG_DFL;
    ::sigaction(SIGBUS, &none, nullptr);
  }
}

// Installs the handler once per process; the mutex keeps a second thread from saving our own
// handler as the previous one, which would make the handler call itself. A failed attempt leaves
// installed false, so the next view tries again.
bool InstallBusHandler() {
  static std::mutex mu;
  static bool installed = false;
  std::lock_guard<std::mutex> lock(mu);
  if (installed) return true;
  const long page = ::sysconf(_SC_PAGESIZE);
  // Set before the handler goes in, since the handler rounds addresses with it.
  if (page > 0) g_system_page = static_cast<uintptr_t>(page);
  struct sigaction ours = {};
  ours.sa_sigaction = OnBusError;
  // SA_ONSTACK runs the handler on the thread's alternate signal stack where it has one.
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  if (::sigaction(SIGBUS, &ours, &g_previous_bus_handler) != 0) return false;
  installed = true;
  return true;
}

class PosixFileMap final : public FileMap {
 public:
  PosixFileMap(ViewSlot* slot, const uint8_t* data, uint64_t length) : slot_(slot), data_(data), length_(length) {}
  ~PosixFileMap() override {
    // The order matters. With begin cleared first, the handler no longer claims the range when
    // munmap frees it; otherwise a fault in a later mapping at the same addresses could be covered
    // with zero pages. taken goes last, so that no new view gets the slot while this one is still
    // being cleared.
    slot_->begin.store(0, std::memory_order_release);
    ::munmap(const_cast<uint8_t*>(data_), length_);
    slot_->end.store(0, std::memory_order_release);
    slot_->taken.store(false, std::memory_order_release);
  }
  const uint8_t* Data() const override { return data_; }
  uint64_t Length() const override { return length_; }
  uint64_t Faults() const override { return slot_->faults.load(std::memory_order_acquire); }

 private:
  ViewSlot* slot_;
  const uint8_t* data_;
  uint64_t length_;
};

// Claims a slot, maps the file, then publishes the range to the handler. Any failure gives the
// slot back. The length may reach past the end of the file: the mapping succeeds, and a read of a
// page wholly beyond the end raises the SIGBUS handled above.
Status MapDescriptor(int fd, uint64_t length, std::unique_ptr<FileMap>* map) {
  if (length == 0 || length > SIZE_MAX / 2 || !InstallBusHandler()) return RM_STATUS_IO_ERROR;
  ViewSlot* slot = nullptr;
  for (ViewSlot& v : g_views) {
    bool expected = false;
    // The exchange succeeds for one thread only, so two views cannot end up in the same slot.
    if (v.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      slot = &v;
      break;
    }
  }
  if (slot == nullptr) return RM_STATUS_IO_ERROR;  // every slot in use: read without a view
  void* p = ::mmap(nullptr, static_cast<size_t>(length), PROT_READ, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    slot->taken.store(false, std::memory_order_release);
    return StatusFromErrno(errno);
  }
  const auto begin = reinterpret_cast<uintptr_t>(p);
  slot->faults.store(0, std::memory_order_relaxed);
  slot->end.store(begin + static_cast<uintptr_t>(length), std::memory_order_release);
  // begin is stored last, with release order: a handler that sees it also sees the matching end
  // and the fault count reset to 0.
  slot->begin.store(begin, std::memory_order_release);
  // The allocation can throw when no object exists yet to own the mapping and the slot, so both
  // are undone here in the destructor's order.
  try {
    *map = std::make_unique<PosixFileMap>(slot, static_cast<const uint8_t*>(p), length);
  } catch (...) {
    slot->begin.store(0, std::memory_order_release);
    ::munmap(p, static_cast<size_t>(length));
    slot->taken.store(false, std::memory_order_release);
    throw;
  }
  return kOk;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, FileIdentity id, FileOwner owner, std::string path)
      : fd_(fd), id_(id), owner_(owner), path_(std::move(path)) {}
  // Closing the descriptor also drops the byte-range locks taken through it, as long as no
  // duplicate of it is open, in a forked child for instance.
  ~PosixFile() override { ::close(fd_); }

  // Reads until n bytes are there or the file ends, so kOk with *got below n means the end was
  // reached. Asking for 8192 bytes at 4096 before the end takes two calls, returning 4096 and 0,
  // and gives *got = 4096.
  Status Read(uint64_t offset, void* buffer, size_t n, size_t* got) override {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < n) {
      ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return Failed(errno, "reading", RM_STATUS_IO_ERROR);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return kOk;
  }

  // Either all n bytes are written or an error is returned; after an error some leading part may
  // already be in the file.
  Status Write(uint64_t offset, const void* data, size_t n) override {
    size_t done = 0;
    const auto* in = static_cast<const uint8_t*>(data);
    while (done < n) {
      ssize_t r = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return WriteFailed(errno, "writing");
      }
      done += static_cast<size_t>(r);
    }
    return kOk;
  }

  Status ReadV(uint64_t offset, const struct iovec* iov, int count, size_t* got) override {
    // One system call for the whole run; a short read (the end of the file,
    // a signal) leaves the rest to the caller.
    for (;;) {
      // At most 64 buffers go into one call, so 100 buffers of 4096 bytes bring back 262144 bytes
      // at most. Unlike the base version, a short count here does not prove the end of the file:
      // the caller must go on from *got.
      const ssize_t r = ::preadv(fd_, iov, std::min(count, 64), static_cast<off_t>(offset));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        *got = 0;
        return Failed(errno, "reading", RM_STATUS_IO_ERROR);
      }
      *got = static_cast<size_t>(r);
      return kOk;
    }
  }

  Status WriteV(uint64_t offset, const struct iovec* iov, int count) override {
    // pwritev takes at most IOV_MAX buffers and may write short.
    struct iovec local[64];
    int index = 0;
    size_t skip = 0;  // bytes of iov[index] already written
    while (index < count) {
      int n = 0;
      size_t total = 0;
      for (int i = index; i < count && n < 64; ++i, ++n) {
        local[n] = iov[i];
        if (i == index) {
          local[n].iov_base = static_cast<uint8_t*>(local[n].iov_base) + skip;
          local[n].iov_len -= skip;
        }
        total += local[n].iov_len;
      }
      ssize_t r = ::pwritev(fd_, local, n, static_cast<off_t>(offset));
      if (r < 0) {
        if (errno == EINTR) continue;
        return WriteFailed(errno, "writing");
      }
      offset += static_cast<uint64_t>(r);
      size_t left = static_cast<size_t>(r);
      // Moves index and skip past what was taken. With two buffers of 4096 and r = 6000, the first
      // uses up 4096 and the remaining 1904 become skip in the second; the next round writes its
      // last 2192 bytes at the offset advanced by 6000.
      while (left > 0 && index < count) {
        size_t avail = iov[index].iov_len - skip;
        if (left >= avail) {
          left -= avail;
          ++index;
          skip = 0;
        } else {
          skip += left;
          left = 0;
        }
      }
      // Empty buffers use up no written bytes, so the loop above does not pass them. Without this
      // step a tail of empty buffers would be offered to pwritev forever.
      while (index < count && iov[index].iov_len == skip) {
        ++index;
        skip = 0;
      }
      (void)total;
    }
    return kOk;
  }

  Status Sync() override {
    // fdatasync also writes the metadata needed to read the data back, such as a new size, but may
    // leave out timestamps.
    while (::fdatasync(fd_) != 0) {
      if (errno != EINTR) return Failed(errno, "syncing", RM_STATUS_IO_ERROR);
    }
    return kOk;
  }

  // Only starts the writing and reports nothing. It neither waits for the data nor flushes the
  // disk's cache or the file's metadata, so it cannot take the place of Sync.
  void StartWriteback(uint64_t offset, uint64_t length) override {
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }

  Status Size(uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Failed(errno, "asking the size of", RM_STATUS_IO_ERROR);
    *size = static_cast<uint64_t>(st.st_size);
    return kOk;
  }

  Status Map(uint64_t length, std::unique_ptr<FileMap>* map) override { return MapDescriptor(fd_, length, map); }

  Status Truncate(uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return WriteFailed(errno, "resizing");
    }
    return kOk;
  }

  Status Allocate(uint64_t offset, uint64_t length) override {
    // posix_fallocate returns its error code and does not set errno, hence r in the tests and in
    // the failure below.
    int r = ::posix_fallocate(fd_, static_cast<off_t>(offset), static_cast<off_t>(length));
    if (r == 0) return kOk;
    if (r == EOPNOTSUPP || r == EINVAL) {
      // File systems without allocation support: extend the file instead.
      uint64_t size = 0;
      RM_TRY(Size(&size));
      // Only ever lengthens, since Truncate to a smaller size would cut off data. The added range
      // is a hole with no blocks reserved, so a later write into it can still find the disk full.
      if (size < offset + length) return Truncate(offset + length);
      return kOk;
    }
    return WriteFailed(r, "reserving space for");
  }

  Status Lock(uint64_t start, uint64_t length, LockKind kind, bool wait) override {
    struct flock fl;
    // The kernel requires l_pid to be 0 for open-file-description locks. These belong to the open
    // file and not to the process, so two opens of one file conflict even within a process.
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = kind == LockKind::kShared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    for (;;) {
      // A shared lock needs a descriptor open for reading, an exclusive one a descriptor open for
      // writing. RecordFile::Open therefore takes the setup byte shared when it could only open
      // the file for reading.
      if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return kOk;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EACCES) return RM_STATUS_FILE_IN_USE;
      if (errno == EDEADLK) return RM_STATUS_DEADLOCK;
      return Failed(errno, "locking", RM_STATUS_FILE_LOCK_ERROR);
    }
  }

  void Unlock(uint64_t start, uint64_t length) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINTR) {
    }
  }

  bool HeldByOthers(uint64_t start, uint64_t length) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    // Asks about a write lock because it conflicts with shared and exclusive locks alike. Locks
    // held through this same open file do not conflict and are not reported.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    fl.l_len = static_cast<off_t>(length);
    while (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) {
      if (errno != EINTR) return true;  // cannot tell: assume company
    }
    return fl.l_type != F_UNLCK;
  }

  void SerializeReaders(bool take) override {
    // flock grants LOCK_EX on a read-only descriptor too, which a byte-range write lock would
    // refuse; that lets readers exclude one another.
    while (::flock(fd_, take ? LOCK_EX : LOCK_UN) != 0 && errno == EINTR) {
    }
  }

  FileIdentity Identity() const override { return id_; }
  FileOwner Owner() const override { return owner_; }

 private:
  // Notes what failed (the status's detail) and answers status.
  Status Failed(int error, const char* doing, Status status) const {
    NoteSystemFailure(error, doing, path_);
    return status;
  }
  // A write that failed: 18 when the disk is full, 2 otherwise.
  Status WriteFailed(int error, const char* doing) const {
    // EDQUOT and EFBIG count as a full disk here as well. The detail keeps the exact error code
    // whichever status is returned.
    return Failed(error, doing,
                  StatusFromErrno(error) == RM_STATUS_DISK_FULL ? RM_STATUS_DISK_FULL : RM_STATUS_IO_ERROR);
  }

  int fd_;
  // Identity and owner are taken once at open; a later chown or chmod does not show here.
  FileIdentity id_;
  FileOwner owner_;
  std::string path_;  // as opened: names the file in a status's detail
};

// Opens a side file of a record file: never through a symbolic link; a new
// one made with O_EXCL, an existing one checked before anything is written
// into it.
int OpenSideFile(const std::string& path, const OpenOptions& options, int* error) {
  const FileOwner& owner = *options.side_of;
  const int base = O_CLOEXEC | O_NOFOLLOW | (options.write ? O_RDWR : O_RDONLY);
  // Between the two opens another process may create or remove the file, and each such turn costs
  // one attempt. After four the caller gets EAGAIN, which Open turns into an I/O error.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int fd = -1;
    if (options.create) {
      do {
        fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, owner.mode & 0666);
      } while (fd < 0 && errno == EINTR);
      if (fd >= 0) {
        AdoptOwner(fd, owner);
        return fd;
      }
      // A file that already exists is acceptable unless the caller asked for a new one; it is then
      // opened below without O_CREAT and checked.
      if (errno != EEXIST || options.exclusive) {
        *error = errno;
        return -1;
      }
    }
    do {
      fd = ::open(path.c_str(), base);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      // O_NOFOLLOW answers ELOOP for a symbolic link; it is passed on as EPERM so that the caller
      // sees access denied and not an I/O error.
      if (errno == ENOENT && options.create) continue;  // removed meanwhile: make it
      *error = errno == ELOOP ? EPERM : errno;
      return -1;
    }
    struct stat st;
    // The check uses the open descriptor and not the path, so it describes the very file that will
    // be used even if the name is changed meanwhile.
    if (::fstat(fd, &st) != 0 || !SideFileTrusted(owner, S_ISREG(st.st_mode), st.st_nlink, st.st_uid, st.st_gid)) {
      ::close(fd);
      *error = EPERM;
      return -1;
    }
    // Emptied only after the check: O_TRUNC in the open call would already have wiped a file that
    // is then refused.
    if (options.truncate && ::ftruncate(fd, 0) != 0) {
      *error = errno;
      ::close(fd);
      return -1;
    }
    return fd;
  }
  *error = EAGAIN;
  return -1;
}

class PosixEnv final : public Env {
 public:
  Status Open(const std::string& path, const OpenOptions& options, std::unique_ptr<File>* file) override {
    // PATH_MAX counts the closing zero byte, so a path of exactly that length is already too long.
    if (path.empty() || path.size() >= PATH_MAX) return RM_STATUS_INVALID_FILE_NAME;
    int flags = O_CLOEXEC | (options.write ? O_RDWR : O_RDONLY);
    if (options.create) flags |= O_CREAT;
    if (options.create && options.exclusive) flags |= O_EXCL;
    if (options.truncate) flags |= O_TRUNC;
    int fd;
    if (options.side_of) {
      int error = 0;
      fd = OpenSideFile(path, options, &error);
      if (fd < 0) {
        if (error != ENOENT) NoteSystemFailure(error, options.create ? "creating" : "opening", path);
        return StatusFromErrno(error);
      }
    } else {
      do {
        fd = ::open(path.c_str(), flags, 0644);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        const int error = errno;
        // A file that is not there is an answer, not a failure (the engine
        // asks for the journal, and Create asks first whether the file exists).
        if (error != ENOENT) NoteSystemFailure(error, options.create ? "creating" : "opening", path);
        return StatusFromErrno(error);
      }
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      ::close(fd);
      return RM_STATUS_IO_ERROR;
    }
    // Opening a directory for reading succeeds, so the kind of file has to be checked afterwards.
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      return S_ISDIR(st.st_mode) ? RM_STATUS_INVALID_FILE_NAME : RM_STATUS_NOT_A_RECORD_FILE;
    }
    *file = std::make_unique<PosixFile>(
        fd, FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)},
        FileOwner{static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid),
                  static_cast<uint32_t>(st.st_mode & 07777)},
        path);
    return kOk;
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    // stat follows symbolic links: a link whose target is missing counts as absent, and so does a
    // path that may not be searched.
    return ::stat(path.c_str(), &st) == 0;
  }

  Status Remove(const std::string& path) override {
    // A missing file counts as removed, so RecordFile::Create can remove the journal without
    // asking whether there is one.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return kOk;
    const int error = errno;
    NoteSystemFailure(error, "removing", path);
    return StatusFromErrno(error);
  }

  Status Rename(const std::string& from, const std::string& to) override {
    // rename replaces an existing target in one step: whoever opens the name finds the old file or
    // the new one, never a partly written one.
    if (::rename(from.c_str(), to.c_str()) == 0) return kOk;
    const int error = errno;
    NoteSystemFailure(error, "renaming", to);
    return StatusFromErrno(error);
  }

  // A rename or a new name survives a power failure only once its directory is synced; syncing the
  // file itself does not ensure that. The directory is "a" for "a/b", "/" for "/b" and "." for
  // "b".
  Status SyncDirectoryOf(const std::string& path) override {
    std::string dir = ".";
    size_t slash = path.rfind('/');
    if (slash == 0) {
      dir = "/";
    } else if (slash != std::string::npos) {
      dir = path.substr(0, slash);
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      NoteSystemFailure(errno, "syncing the directory of", path);
      return RM_STATUS_IO_ERROR;
    }
    int r;
    do {
      r = ::fsync(fd);
    } while (r != 0 && errno == EINTR);
    if (r != 0) NoteSystemFailure(errno, "syncing the directory of", path);
    ::close(fd);
    return r == 0 ? kOk : Status{RM_STATUS_IO_ERROR};
  }

  uint64_t NowMicros() override {
    struct timespec ts;
    // Monotonic time does not jump when the clock is set, but its start is arbitrary: only
    // differences between two values mean anything.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  }

  void Random(void* out, size_t n) override {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      ssize_t r = ::getrandom(p, n, 0);
      if (r < 0) {
        if (errno == EINTR) continue;
        // No entropy source: fall back on the clock and the address space.
        uint64_t v = NowMicros() ^ reinterpret_cast<uintptr_t>(p);
        for (; n > 0; --n, ++p) {
          v = v * 6364136223846793005ull + 1442695040888963407ull;
          *p = static_cast<uint8_t>(v >> 56);
        }
        return;
      }
      // getrandom may deliver fewer bytes than asked for, so the loop goes on with the rest.
      p += r;
      n -= static_cast<size_t>(r);
    }
  }
};

}  // namespace

// The object is made at the first call; the language has threads that arrive together wait for a
// single initialisation.
Env* DefaultEnv() {
  // Never destroyed: the engine's background flusher may still be running
  // while the process exits, and must never meet a destroyed Env.
  static PosixEnv* env = new PosixEnv;
  return env;
}

}  // namespace moldar::engine
