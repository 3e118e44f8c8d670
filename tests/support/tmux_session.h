// Drives a real program in a detached tmux session at a fixed size, as a
// person at a terminal would: send keys, read the screen.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "support/shell_quote.h"

namespace moldar::test_support {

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
  // The screen's rows; row y ("" past the last); the first row holding
  // `text` ("" when none does).
  std::vector<std::string> Lines() const;
  std::string Line(size_t y) const;
  std::string RowWith(const std::string& text) const;
  // Polls the screen until it contains `text`; false on timeout.
  bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  bool WaitForGone(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Drops a menu with `menu_key` ("M-f"), waits for `shown` (a text of that
  // menu), and chooses the item `item` places below its first (the menu
  // remembers the item chosen last, so Home goes first). False when the
  // menu did not show.
  bool ChooseMenuItem(const std::string& menu_key, const std::string& shown, int item);
  // True while the program in the session still runs.
  bool Alive() const;
  // Exit status of the program once it ended (-1 while unknown).
  int ExitStatus() const;
  // Waits up to `timeout` for the program to end; true when it ended with
  // `status`.
  bool ExitedWith(int status, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  void Resize(int width, int height);
  // A tmux format expanded for the session's pane, as "#{cursor_flag}" or
  // "#{mouse_any_flag}": what the program has asked of the terminal.
  std::string PaneFormat(const std::string& format) const;

 private:
  std::string name_;
  std::string status_file_;
  bool started_ = false;
};

// The rows of a captured screen.
std::vector<std::string> ScreenLines(const std::string& screen);
// The first row of `screen` holding `text`, or "".
std::string RowWith(const std::string& screen, const std::string& text);

}  // namespace moldar::test_support
