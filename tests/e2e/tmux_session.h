// Drives a real program in a detached tmux session at a fixed size, as a
// person at a terminal would: send keys, read the screen.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/shell_quote.h"

namespace moldar::e2e {

class TmuxSession {
 public:
  // Starts `command` (run through tmux's shell) in a new session of
  // width x height cells with TERM=tmux-256color and a UTF-8 locale.
  TmuxSession(const std::string& command, int width = 80, int height = 25, const std::vector<std::string>& env = {});
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available();

  bool Started() const { return started_; }
  // tmux key names: "C-o", "M-x", "Enter", "Escape", "F10", "Down", ... or
  // literal text with `literal`.
  void Send(const std::string& keys, bool literal = false);
  void Type(const std::string& text) { Send(text, true); }
  // The key `times` times over, in one go.
  void SendRepeated(const std::string& key, int times);
  std::string Screen() const;
  // Polls the screen until it contains `text`; false on timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForGone(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // True while the program in the session still runs.
  bool Alive() const;
  // Exit status of the program once it ended (-1 while unknown).
  int ExitStatus() const;
  void Resize(int width, int height);
  // A tmux format expanded for the session's pane, as "#{cursor_flag}" or
  // "#{mouse_any_flag}": what the program has asked of the terminal.
  std::string PaneFormat(const std::string& format) const;

 private:
  std::string name_;
  std::string status_file_;
  bool started_ = false;
};

// A fresh, empty directory for the running test, under $MOLDAR_TEST_TMP or
// the system's temporary directory, named `prefix` and the test's name.
std::string TestScratchDirectory(const std::string& prefix);

using test_support::ShellQuote;

}  // namespace moldar::e2e
