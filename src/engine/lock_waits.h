// Who waits for whom, across every process of this user that uses the
// engine: a small mapped table in /dev/shm (or /tmp, or the user's runtime
// directory), checked before it is used. Open-file-description
// locks find no deadlock themselves; before and while it waits for a
// record lock, a process records what it waits for and who holds it, and
// follows the chain of holders: when the chain comes back to itself, the
// wait would never end (status 78).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace moldar::engine {

struct LockResource {
  uint64_t file = 0;     // the file's salt
  uint64_t address = 0;  // record address
};

// Maps the wait table at path (size bytes), making it when missing; null
// when what is there may not be trusted (not a regular file of this user
// that only the user may open) or its space cannot be reserved.
void* MapWaitTable(const std::string& path, size_t size);

class LockWaits {
 public:
  static LockWaits& Get();

  // This process now waits for r, held by holder. False when the registry
  // is not available (waits then go without the deadlock check).
  bool StartWaiting(const LockResource& r, pid_t holder);
  void StopWaiting();
  // True when following the holders from this process leads back to it.
  bool WouldDeadlock() const;

 private:
  LockWaits();
  struct Slot;
  Slot* slots_ = nullptr;
  Slot* mine_ = nullptr;
};

}  // namespace moldar::engine
