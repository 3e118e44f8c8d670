#include "exit_restore.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace moldar::term {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGQUIT};
constexpr size_t kMaxSequence = 512;

// What the handlers use: plain data, readable from a signal handler.
struct SignalSafeState {
  int fd = -1;
  bool have_termios = false;
  struct termios termios_state {};
  char sequence[kMaxSequence] = {};
  size_t sequence_len = 0;
};

SignalSafeState g_state;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_hangup = 0;
void (*g_normal_restore)() = nullptr;
struct sigaction g_old_fatal[std::size(kFatalSignals)];
struct sigaction g_old_hup;
bool g_installed = false;
bool g_atexit_registered = false;

void RestoreFromSignal() {
  if (!g_armed) return;
  g_armed = 0;
  size_t done = 0;
  while (done < g_state.sequence_len) {
    ssize_t n = write(g_state.fd, g_state.sequence + done, g_state.sequence_len - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (g_state.have_termios) tcsetattr(g_state.fd, TCSADRAIN, &g_state.termios_state);
}

void FatalHandler(int sig) {
  int saved_errno = errno;
  RestoreFromSignal();
  // Hand the signal on to what was there before (the default action ends
  // the process as the signal would have, with a core dump where it makes
  // one; a debugging runtime's handler reports it).
  for (size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &g_old_fatal[i], nullptr);
  errno = saved_errno;
  raise(sig);
}

void HangupHandler(int) { g_hangup = 1; }

void AtExit() {
  if (g_armed && g_normal_restore) g_normal_restore();
  RestoreFromSignal();
}

}  // namespace

void ArmExitRestore(const ExitRestore& restore) {
  g_armed = 0;  // a signal meanwhile finds nothing half-written
  g_state.fd = restore.fd;
  g_state.have_termios = restore.have_termios;
  g_state.termios_state = restore.termios_state;
  g_state.sequence_len = std::min(restore.sequence.size(), kMaxSequence);
  std::memcpy(g_state.sequence, restore.sequence.data(), g_state.sequence_len);
  g_normal_restore = restore.normal_restore;
  g_hangup = 0;
  g_armed = 1;
  if (!g_atexit_registered) {
    std::atexit(AtExit);
    g_atexit_registered = true;
  }
  if (g_installed) return;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = FatalHandler;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    sigaction(kFatalSignals[i], nullptr, &g_old_fatal[i]);
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    if (g_old_fatal[i].sa_handler != SIG_IGN) sigaction(kFatalSignals[i], &sa, nullptr);
  }
  struct sigaction hup {};
  sigemptyset(&hup.sa_mask);
  hup.sa_handler = HangupHandler;
  sigaction(SIGHUP, nullptr, &g_old_hup);
  if (g_old_hup.sa_handler != SIG_IGN) sigaction(SIGHUP, &hup, nullptr);
  g_installed = true;
}

void DisarmExitRestore() {
  g_armed = 0;
  if (!g_installed) return;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  sigaction(SIGHUP, &g_old_hup, nullptr);
  g_installed = false;
}

bool HangupSeen() { return g_hangup != 0; }

}  // namespace moldar::term
