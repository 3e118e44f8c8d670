#include "engine/lock_waits.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

namespace moldar::engine {

namespace {
constexpr size_t kSlots = 4096;
}

struct LockWaits::Slot {
  std::atomic<int32_t> pid;     // 0: free
  std::atomic<int32_t> holder;  // the process holding what pid waits for
  std::atomic<uint64_t> file;
  std::atomic<uint64_t> address;
};

LockWaits& LockWaits::Get() {
  static LockWaits* waits = new LockWaits();
  return *waits;
}

void* MapWaitTable(const std::string& path, size_t size) {
  // Made with O_EXCL by its first user; an existing one is used only when
  // it is a regular file of one link, of this user, that nobody else may
  // open: another user who planted a link or a file of his own at the
  // name must not have us write through it, or shrink it under us.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* p = nullptr;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
      (st.st_mode & 077) == 0) {
    // Its blocks reserved before it is mapped (a full /dev/shm must give
    // no SIGBUS later); a file of our own that is short is one another of
    // our processes is just making.
    bool whole = static_cast<size_t>(st.st_size) >= size && static_cast<size_t>(st.st_blocks) * 512 >= size;
    if (!whole) whole = posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0;
    if (whole) {
      p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p == MAP_FAILED) p = nullptr;
    }
  }
  ::close(fd);
  return p;
}

std::vector<std::string> WaitTablePlaces() {
  // One place for every process of the user, whatever its environment;
  // when another user has taken both names (only a waste: we never use
  // what he made), the user's own runtime directory, where nobody else may
  // enter.
  const std::string uid = std::to_string(geteuid());
  std::vector<std::string> places = {"/dev/shm/moldar-engine-waits-" + uid, "/tmp/moldar-engine-waits-" + uid};
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat st;
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
      places.push_back(std::string(runtime) + "/moldar-engine-waits");
    }
  }
  return places;
}

LockWaits::LockWaits() {
  for (const std::string& path : WaitTablePlaces()) {
    slots_ = static_cast<Slot*>(MapWaitTable(path, sizeof(Slot) * kSlots));
    if (slots_) return;
  }
}

bool LockWaits::StartWaiting(const LockResource& r, pid_t holder) {
  if (!slots_) return false;
  const int32_t me = static_cast<int32_t>(getpid());
  if (!mine_) {
    for (size_t i = 0; i < kSlots && !mine_; ++i) {
      int32_t expected = 0;
      int32_t owner = slots_[i].pid.load();
      // A slot of a process that no longer exists is free too.
      if (owner != 0 && owner != me && kill(owner, 0) != 0 && errno == ESRCH) {
        slots_[i].pid.compare_exchange_strong(owner, 0);
      }
      if (slots_[i].pid.compare_exchange_strong(expected, me)) mine_ = &slots_[i];
    }
    if (!mine_) return false;
  }
  mine_->file.store(r.file);
  mine_->address.store(r.address);
  mine_->holder.store(static_cast<int32_t>(holder));
  return true;
}

void LockWaits::StopWaiting() {
  if (!mine_) return;
  mine_->holder.store(0);
  mine_->pid.store(0);
  mine_ = nullptr;
}

bool LockWaits::WouldDeadlock() const {
  if (!slots_ || !mine_) return false;
  const int32_t me = static_cast<int32_t>(getpid());
  int32_t next = mine_->holder.load();
  for (size_t hops = 0; hops < kSlots && next != 0; ++hops) {
    if (next == me) return true;
    int32_t found = 0;
    for (size_t i = 0; i < kSlots; ++i) {
      if (slots_[i].pid.load() == next) {
        found = slots_[i].holder.load();
        break;
      }
    }
    next = found;  // 0: that process waits for nothing
  }
  return false;
}

}  // namespace moldar::engine
