/*
 * Runs cp as a child process, once per round, and keeps the shortest times seen. Each round
 * deletes the old target, spawns the program, waits for it to end and then syncs the copy. Both
 * times count from one clock reading taken before the spawn, so the synced time contains the plain
 * one. The first round that fails ends the measurement, and the caller's results are then left
 * unwritten.
 */
#include "copy_timer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace moldar::bench {
namespace {

constexpr const char* kCopyProgram = "/bin/cp";

// One run of cp: its wall time, or false with *error.
bool CopyOnce(const std::string& source, const std::string& target, double* seconds, double* synced_seconds,
              std::string* error) {
  // A target that does not exist yet (ENOENT) is no failure, as in a first run.
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    *error = "cannot remove " + target + ": " + std::strerror(errno);
    return false;
  }
  std::string arg0 = "cp", arg1 = source, arg2 = target;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, kCopyProgram, nullptr, nullptr, argv, environ);
  // posix_spawn returns its error number instead of setting errno, so the message is made from the
  // return value.
  if (spawned != 0) {
    *error = std::string("cannot start ") + kCopyProgram + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  // A signal can interrupt the wait (EINTR) while cp is still running, so the wait is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = std::string("waiting for cp: ") + std::strerror(errno);
      return false;
    }
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "cp " + source + " " + target + " failed (wait status " + std::to_string(status) + ")";
    return false;
  }
  // The copy on disk, as Save's output is when Save returns.
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    *error = "cannot sync " + target + ": " + std::strerror(errno);
    // Closed only after the message is built, since close may change errno.
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  *synced_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

}  // namespace

bool TimeCopy(const std::string& source, const std::string& target, int runs, double* best_seconds,
              double* best_synced_seconds, std::string* error) {
  double best = 0, best_synced = 0;
  for (int run = 0; run < runs; ++run) {
    double seconds = 0, synced = 0;
    if (!CopyOnce(source, target, &seconds, &synced, error)) return false;
    // Run 0 seeds both minimums, which may then come from different runs.
    if (run == 0 || seconds < best) best = seconds;
    if (run == 0 || synced < best_synced) best_synced = synced;
  }
  *best_seconds = best;
  *best_synced_seconds = best_synced;
  return true;
}

}  // namespace moldar::bench
