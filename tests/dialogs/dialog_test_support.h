// Driving the file dialogs and commands headless: a terminal that plays a
// script of input events and checks (each check runs when the program next
// asks for input, so it sees the screen as shown), scratch directory
// trees, and screen helpers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/term/headless_terminal.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/application.h"
#include "support/scratch_directory.h"

namespace moldar::dialogs::testing {

class ScriptedTerminal : public term::HeadlessTerminal {
 public:
  using Check = std::function<void()>;
  explicit ScriptedTerminal(int width = 80, int height = 25) : HeadlessTerminal(width, height) {}

  void Key(uint16_t code, uint8_t shift = 0, char32_t text = 0);
  // One key press per character, as the terminal back end would send them.
  void Type(const std::string& utf8);
  void Enter() { Key(text::kKeyEnter); }
  void Esc() { Key(text::kKeyEsc); }
  void Tab() { Key(text::kKeyTab); }
  void Click(term::Point where);
  void DoubleClick(term::Point where);
  // Runs `check` when the program asks for the next input.
  void Then(Check check) { steps_.emplace_back(std::move(check)); }
  // A check that the screen shows `text` somewhere (recorded as a failure
  // otherwise).
  void ExpectScreen(const std::string& text);

  // The screen's rows joined by newlines.
  std::string ScreenText() const;
  // The first screen row that holds `text`, or "".
  std::string RowWith(const std::string& text) const;
  // Alt plus a letter, as the terminal back end sends it.
  void Alt(char32_t letter);
  bool ScriptDone() const { return steps_.empty(); }

  // Plays the script; when it runs out the input ends (modal runs cancel).
  bool ReadEvent(term::InputEvent& event, int timeout_ms) override;

 private:
  std::deque<std::variant<term::InputEvent, Check>> steps_;
};

// An application with no menu bar or status line: the desktop is the whole
// screen, so that centred dialogs sit where they would on 80 x 25. Its
// clock stands still, so two presses on one cell are always a double click.
class DialogApp : public ui::Application {
 public:
  explicit DialogApp(term::Terminal& t) : Application(t, [] { return int64_t{1000}; }) { Init(); }
};

// A fresh, empty directory for the running test.
using test_support::ScratchDirectory;
void MakeDirectory(const std::string& path);
// Writes `size` bytes (or `contents`) to `path`.
void WriteFile(const std::string& path, size_t size);
void WriteFileContents(const std::string& path, const std::string& contents);
std::string ReadFileContents(const std::string& path);
// Sets the modification time (seconds since 1970, local time applies).
void SetModificationTime(const std::string& path, int64_t unix_seconds);

// Changes the process's current directory for a scope.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::string& path);
  ~ScopedCurrentDirectory();

 private:
  std::string saved_;
};

std::string CurrentDirectoryNow();

}  // namespace moldar::dialogs::testing
