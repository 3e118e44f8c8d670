/*
 * Hands the terminal over around a stop signal through globals, since a signal handler is passed
 * no object. ArmSuspend copies both sequences and the shell's mode into fixed storage and sets
 * g_armed. StopHandler uses them on either side of the stop and sets g_resumed, which TakeResumed
 * collects later in normal code.
 */
#include "suspend_signal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace moldar::term {
namespace {

constexpr size_t kMaxSequence = 512;

// What the handler reads: plain data, written only while it is disarmed.
struct SignalSafeState {
  int fd = -1;
  bool have_shell_termios = false;
  struct termios shell_termios {};
  char leave[kMaxSequence] = {};
  size_t leave_len = 0;
  char enter[kMaxSequence] = {};
  size_t enter_len = 0;
};

SignalSafeState g_state;
volatile sig_atomic_t g_armed = 0;
volatile sig_atomic_t g_resumed = 0;
struct sigaction g_old_tstp;
struct sigaction g_ours;
bool g_installed = false;

// Carries on after a short write or EINTR; any other failure ends the attempt silently, as the
// handler has nowhere to report it.
void WriteFully(int fd, const char* data, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = write(fd, data + done, len - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void StopHandler(int) {
  // The calls below may change errno under the code that was interrupted.
  const int saved_errno = errno;
  const bool armed = g_armed != 0;
  struct termios program_mode {};
  // The mode is read at each stop, so changes the program made since arming come back too.
  const bool have_program_mode = armed && tcgetattr(g_state.fd, &program_mode) == 0;
  if (armed) {
    WriteFully(g_state.fd, g_state.leave, g_state.leave_len);
    if (g_state.have_shell_termios) tcsetattr(g_state.fd, TCSADRAIN, &g_state.shell_termios);
  }
  // Stop for real: the default action, with the signal let through.
  struct sigaction dfl {};
  sigemptyset(&dfl.sa_mask);
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t tstp, old_mask;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs, so this only leaves it pending; the unblocking
  // that follows delivers it to the default action.
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, &old_mask);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGTSTP, &g_ours, nullptr);
  if (armed) {
    if (have_program_mode) tcsetattr(g_state.fd, TCSADRAIN, &program_mode);
    WriteFully(g_state.fd, g_state.enter, g_state.enter_len);
    g_resumed = 1;
  }
  errno = saved_errno;
}

}  // namespace

void ArmSuspend(const SuspendRestore& restore) {
  // Cleared first, so that a SIGTSTP arriving during the copying stops the process without using
  // half-written sequences.
  g_armed = 0;
  g_state.fd = restore.fd;
  g_state.have_shell_termios = restore.have_shell_termios;
  g_state.shell_termios = restore.shell_termios;
  g_state.leave_len = std::min(restore.leave.size(), kMaxSequence);
  std::memcpy(g_state.leave, restore.leave.data(), g_state.leave_len);
  g_state.enter_len = std::min(restore.enter.size(), kMaxSequence);
  std::memcpy(g_state.enter, restore.enter.data(), g_state.enter_len);
  if (!g_installed) {
    sigaction(SIGTSTP, nullptr, &g_old_tstp);
    // Started without job control: stay so.
    if (g_old_tstp.sa_handler == SIG_IGN) return;
    g_ours = {};
    sigemptyset(&g_ours.sa_mask);
    g_ours.sa_handler = StopHandler;
    g_ours.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &g_ours, nullptr);
    g_installed = true;
  }
  g_armed = 1;
}

void DisarmSuspend() {
  g_armed = 0;
  if (!g_installed) return;
  sigaction(SIGTSTP, &g_old_tstp, nullptr);
  g_installed = false;
}

bool SuspendSupported() { return g_installed; }

bool SuspendNow() {
  if (!g_installed) return false;
  // raise() returns after the handler did, that is after SIGCONT.
  raise(SIGTSTP);
  return true;
}

// Several resumptions between two calls count as one, since the flag holds no number.
bool TakeResumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

}  // namespace moldar::term
