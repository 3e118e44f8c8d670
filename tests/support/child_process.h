// Running another program from a test, one way for every test program: its
// exit code and what it wrote, with optional standard input, environment,
// working directory and user.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace moldar::test_support {

struct ChildOptions {
  // Standard input (the child reads its end after these bytes).
  std::string input;
  // "NAME=value" entries added to this process's environment (replacing a
  // variable of the same name), and names taken out of it.
  std::vector<std::string> env;
  std::vector<std::string> unset;
  // The child's working directory ("" for this process's).
  std::string directory;
  // The user and group the child runs as, without supplementary groups
  // (as setpriv --reuid --regid --clear-groups); "" keeps this process's.
  // Either may be given by number. Needs root.
  std::string user;
  std::string group;
  // Standard error written into `out` (as 2>&1), not kept apart.
  bool merge_stderr = false;
  // Standard output and error sent to /dev/null instead of being read: for
  // a program that leaves a daemon behind holding them.
  bool discard_output = false;
};

struct ChildResult {
  // The exit code; 128 + the signal that ended it; -1 when it did not start.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH when it holds no '/') with these arguments
// and waits for it to end.
ChildResult RunProgram(const std::vector<std::string>& argv, const ChildOptions& options = {});

// The same for a command line given to sh -c.
ChildResult RunShell(const std::string& command, const ChildOptions& options = {});

// Runs `body` in a forked copy of this process, as `options.user` and
// `options.group` when they are given (the other options do not apply);
// the child ends with body's result as its exit code, or 126 when it could
// not become that user. Returns the child's pid (-1 when fork failed).
pid_t ForkChild(const std::function<int()>& body, const ChildOptions& options = {});

// Waits for a child to end: its exit code, 128 + the signal that ended it,
// or -1 when there is no such child.
int WaitForChild(pid_t pid);

}  // namespace moldar::test_support
