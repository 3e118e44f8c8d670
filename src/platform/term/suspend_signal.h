// Job control for a full-screen program: SIGTSTP (Ctrl-Z in the shell's
// sense, `kill -TSTP`, or the program's own suspend command) gives the
// terminal back to the shell before the process stops, and takes it over
// again when the shell continues it (`fg`).
//
// The handler does only what is safe inside a signal handler: it writes the
// `leave` sequence (mouse reporting off, attributes off, cursor shown,
// keypad and alternate screen left), puts the shell's terminal mode back,
// stops the process for real with the default SIGTSTP action, and on
// SIGCONT puts the program's terminal mode back, writes the `enter`
// sequence and notes the resumption. The program then redraws the whole
// screen when it next reads input (TakeResumed).
//
// A program started with SIGTSTP ignored (a shell without job control)
// keeps it ignored: nothing is installed and SuspendSupported() is false.
#pragma once

#include <termios.h>

#include <string>

namespace moldar::term {

struct SuspendRestore {
  int fd = -1;  // the terminal's output
  bool have_shell_termios = false;
  struct termios shell_termios {};  // the mode the shell had
  std::string leave;                // written before the process stops
  std::string enter;                // written when it continues
};

// Installs the SIGTSTP handler (once) and arms it with `restore`; called
// again, it replaces what is written. Install before the terminal library
// starts, so that the library leaves SIGTSTP to this handler.
void ArmSuspend(const SuspendRestore& restore);
// Puts the SIGTSTP handling back as it was.
void DisarmSuspend();
bool SuspendSupported();
// Stops the process as a SIGTSTP from outside would (the handler runs);
// returns once the shell has continued it. False when job control is off.
bool SuspendNow();
// True once after each resumption.
bool TakeResumed();

}  // namespace moldar::term
