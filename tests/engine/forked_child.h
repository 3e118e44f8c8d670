// Test processes: a child that runs a function and exits with its result,
// and waiting for it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include "engine/engine.h"
#include "support/child_process.h"

namespace moldar::engine::testing {

// Runs fn in a child process, with a small journal prefill so that many
// children stay light; returns the child's pid.
template <typename Fn>
pid_t Spawn(Fn fn) {
  return test_support::ForkChild([&] {
    EngineSettings s = Engine::Get().Settings();
    s.journal_prefill = 16 * 1024;
    Engine::Get().SetSettings(s);
    return static_cast<int>(fn());
  });
}

// Makes every commit of this process write its pages into the file from
// the helper thread (normally only big ones do), so that other processes
// meet a writer whose last commit is still on its way.
inline void WriteEveryCommitInBackground() {
  EngineSettings s = Engine::Get().Settings();
  s.background_write_bytes = 0;
  Engine::Get().SetSettings(s);
}

// The child's exit code, or 100 + the signal that ended it.
inline int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace moldar::engine::testing
