#include "engine/lock_waits.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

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

LockWaits::LockWaits() {
  const std::string name = "moldar-engine-waits-" + std::to_string(getuid());
  for (const char* dir : {"/dev/shm/", "/tmp/"}) {
    const std::string path = std::string(dir) + name;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    const size_t size = sizeof(Slot) * kSlots;
    struct stat st;
    if (fstat(fd, &st) == 0 && (static_cast<size_t>(st.st_size) >= size || ftruncate(fd, size) == 0)) {
      void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (p != MAP_FAILED) slots_ = static_cast<Slot*>(p);
    }
    ::close(fd);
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
