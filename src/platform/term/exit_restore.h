// Puts the terminal back as the shell had it on every way out of the
// program: a normal exit (atexit), and fatal signals (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGQUIT), after which the signal
// goes on to the handling it had before, so the process ends as it would
// have. Signals that were ignored stay ignored. SIGHUP (the terminal
// went away) is only recorded, so that input ends with a kClosed event and
// the program can close its files.
#pragma once

#include <termios.h>

#include <string>

namespace moldar::term {

struct ExitRestore {
  int fd = -1;  // the terminal's output
  bool have_termios = false;
  struct termios termios_state {};     // the mode to put back
  std::string sequence;                // written first: mouse off, attributes off, cursor on, ...
  void (*normal_restore)() = nullptr;  // the full, non-signal restore (endwin ...)
};

// Installs the handlers (once) and arms them with `restore`; called again,
// it replaces what is restored. Install before the terminal library starts,
// so that the library does not put its own SIGINT and SIGTERM handlers in.
void ArmExitRestore(const ExitRestore& restore);
// The terminal has been restored normally: handlers are put back as they were.
void DisarmExitRestore();
// Whether SIGHUP arrived since ArmExitRestore.
bool HangupSeen();

}  // namespace moldar::term
