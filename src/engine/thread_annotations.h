// Lock annotations that clang's -Wthread-safety checks (the CMake option
// MOLDAR_THREAD_SAFETY builds the engine with it as an error); other
// compilers see nothing. A member marked GUARDED_BY(mu) is only touched
// with mu held; a function marked REQUIRES(mu) is only called so.
#pragma once

#include <mutex>

#if defined(__clang__)
#define MOLDAR_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define MOLDAR_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) MOLDAR_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY MOLDAR_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) MOLDAR_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) MOLDAR_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) MOLDAR_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) MOLDAR_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MOLDAR_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) MOLDAR_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS MOLDAR_THREAD_ATTRIBUTE(no_thread_safety_analysis)

namespace moldar::engine {

// std::mutex with the annotations the analysis needs.
class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mu_.lock(); }
  void Unlock() RELEASE() { mu_.unlock(); }

 private:
  std::mutex mu_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mu) ACQUIRE(mu) : mu_(mu) { mu_->Lock(); }
  ~MutexLock() RELEASE() { mu_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* mu_;
};

}  // namespace moldar::engine
