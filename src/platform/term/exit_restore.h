// Puts the terminal back as the shell had it on every way out of the
// program: a normal exit (atexit), and fatal signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGQUIT), after which the signal
// is raised again so the process ends as it would have. SIGHUP (the terminal
// went away) is only recorded, so that input ends with a kClosed event and
// the program can close its files.
#pragma once

#include <string>

#include <termios.h>

namespace moldar::term {

struct ExitRestore {
  int fd = -1;                    // the terminal's output
  bool have_termios = false;
  struct termios termios_state {};  // the mode to put back
  std::string sequence;           // written first: mouse off, attributes off, cursor on, ...
  void (*normal_restore)() = nullptr;  // the full, non-signal restore (endwin ...)
};

// Installs the handlers (once) and arms them with `restore`.
void ArmExitRestore(const ExitRestore& restore);
// The terminal has been restored normally: handlers are put back as they were.
void DisarmExitRestore();
// Whether SIGHUP arrived since ArmExitRestore.
bool HangupSeen();

}  // namespace moldar::term
