// Helpers for the application tests: the scripted terminal answering Esc
// when it has no more input, and the application on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/utility_app.h"
#include "support/record_files.h"
#include "support/scratch_directory.h"
#include "support/scripted_terminal.h"

namespace moldar::app::testing {

// A fresh, empty directory for the running test, and record files.
using test_support::CreateRecordFile;
using test_support::MakeTestFile;
using test_support::ScratchDirectory;
using test_support::TestSegment;

// The scripted terminal of the application tests: Esc presses at the end
// of its input.
class ScriptTerminal : public test_support::ScriptedTerminal {
 public:
  explicit ScriptTerminal(int width = 80, int height = 25) : ScriptedTerminal(width, height, AtEnd::kEscape) {}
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
