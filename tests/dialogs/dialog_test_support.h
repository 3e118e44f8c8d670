// Driving the file dialogs and commands headless: the scripted terminal,
// an application without bars, and scratch directory trees.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/application.h"
#include "support/scratch_directory.h"
#include "support/scripted_terminal.h"

namespace moldar::dialogs::testing {

// The scripted terminal; the end of its script ends the input.
using test_support::ScriptedTerminal;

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
