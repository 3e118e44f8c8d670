// Helpers for the application tests: a headless terminal that keeps
// every screen it was shown and answers Esc when it has no more input, so
// that a dialog the test does not script is cancelled instead of waiting.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/utility_app.h"
#include "platform/term/headless_terminal.h"
#include "support/record_files.h"
#include "support/scratch_directory.h"

namespace moldar::app::testing {

// A fresh, empty directory for the running test, and record files.
using test_support::CreateRecordFile;
using test_support::MakeTestFile;
using test_support::ScratchDirectory;
using test_support::TestSegment;

class ScriptTerminal : public term::HeadlessTerminal {
 public:
  explicit ScriptTerminal(int width = 80, int height = 25) : HeadlessTerminal(width, height) {}

  void Present(const term::ScreenBuffer& screen) override;
  // Queued input first; then, unless Close() was called or auto_escape is
  // off, an Esc key (a long run of them ends the input instead, so that a
  // loop that ignores Esc cannot hang a test).
  bool ReadEvent(term::InputEvent& event, int timeout_ms) override;

  // True when some screen presented since the last ClearShown held `text`.
  bool Showed(const std::string& text) const;
  // How many of those screens held it at some row (a message box is one
  // modal run, presented at least once).
  int ScreensWith(const std::string& text) const;
  void ClearShown() { shown_.clear(); }
  const std::vector<std::string>& Shown() const { return shown_; }

  bool auto_escape = true;
  int escapes = 0;

 private:
  std::vector<std::string> shown_;
  int idle_escapes_ = 0;
};

// An application on a ScriptTerminal with the settings put back to their
// defaults and the setup file in the test's directory.
class AppHarness {
 public:
  explicit AppHarness(int width = 80, int height = 25);
  ~AppHarness();

  // Builds the application with these arguments, then takes the Alt-F the
  // start-up queued (the test handles it itself when it wants the menu).
  UtilityApp& Start(const std::vector<std::string>& args = {}, bool take_alt_f = true);
  // Destroys the application (as at exit), keeping the terminal.
  void Stop() { app_.reset(); }
  UtilityApp& App() { return *app_; }
  ScriptTerminal& Terminal() { return terminal_; }
  const std::string& Directory() const { return dir_; }
  bool alt_f_was_queued = false;

  // Handles the events queued so far (and the Escs that follow).
  void Pump(int rounds = 1);
  // Sends a command through the application's event handler.
  void Command(uint16_t command);
  // The row of the screen the program drew (not only what was presented).
  std::string Row(int y) const;

 private:
  std::string dir_;
  ScriptTerminal terminal_;
  std::unique_ptr<UtilityApp> app_;
};

}  // namespace moldar::app::testing
