// The steps every screen test of the program takes in tmux: the demo file
// made, the program started on it in a scratch directory, the start-up
// message and menu answered, a file opened from the dialog, and the end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/tmux_session.h"

namespace moldar::test_support {

// The demo record file made at `path` by the demo maker; false when it
// failed.
bool MakeDemoFile(const std::string& path);

struct ProgramStart {
  // Shell words after the program's name (quoted by the caller), and shell
  // words before it (as environment settings, "TERM=dumb").
  std::string args;
  std::string prefix;
  // More "NAME=value" entries for the session.
  std::vector<std::string> env;
  // The program's pid written to <dir>/pid.
  bool write_pid = false;
  // Started from an interactive shell with job control (its prompt
  // "READY$ "), so that it can be stopped and brought back with fg.
  bool from_shell = false;
  int width = 80;
  int height = 25;
};

// The program started in `dir` with its setup file there (MOLDAR_SETUP).
std::unique_ptr<TmuxSession> StartProgram(const std::string& dir, const ProgramStart& start);
std::unique_ptr<TmuxSession> StartProgram(const std::string& dir, const std::string& args = "");

// The File menu the program drops at start closed again and the menu bar
// left; false when it did not show.
bool CloseStartMenu(TmuxSession& s);
// "File open successful." (of a file named on the command line) answered,
// then the start menu closed.
bool AnswerOpenAndCloseStartMenu(TmuxSession& s);
// The program started in `dir` on `file` (a shell word) and ready for
// keys; null when any step failed.
std::unique_ptr<TmuxSession> StartOnFile(const std::string& dir, const std::string& file, ProgramStart start = {});
// Started without a file, the start menu closed; null when it failed.
std::unique_ptr<TmuxSession> StartReady(const std::string& dir, ProgramStart start = {});

// File > Open (Ctrl-O) with `name` typed as the file name, then `keys`
// (tmux key names: the dialog's other fields and the press that opens);
// false when the dialog did not show.
bool OpenFromDialog(TmuxSession& s, const std::string& name, const std::vector<std::string>& keys = {"Enter"});
// "File open successful." (or "File close successful.") shown and
// answered.
bool AnswerOpened(TmuxSession& s);
bool AnswerClosed(TmuxSession& s);
// Alt-X with a file open: the close message answered, then the program
// ends with status 0.
bool ExitClosingTheFile(TmuxSession& s);

}  // namespace moldar::test_support
