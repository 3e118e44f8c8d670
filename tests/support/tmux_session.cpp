/*
 * Runs a program inside a detached tmux session and controls it by calling the tmux command for
 * each key, resize or screen capture. The wrapping shell writes the program's exit status to a
 * file, and that file, not the session, tells Alive and ExitStatus that the program has ended.
 * Keys are sent without waiting for their effect, so tests follow them with WaitFor or another
 * polling call.
 */
#include "support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/child_process.h"

namespace moldar::test_support {
namespace {

// Runs tmux with arguments (no shell) and returns its standard output.
// Without `capture` the output goes to /dev/null: a command that starts the
// tmux server must not hand it the pipe, or the pipe never reaches its end
// while the server lives.
std::string RunTmux(const std::vector<std::string>& args, int* status = nullptr, bool capture = true) {
  // The named socket keeps these sessions on a server apart from the user's own tmux; all test
  // processes share it.
  std::vector<std::string> argv = {"tmux", "-L", "moldar-e2e"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildOptions options;
  options.discard_output = !capture;
  const ChildResult run = RunProgram(argv, options);
  if (status) *status = run.exit_code;
  return run.out;
}

}  // namespace

bool TmuxSession::Available() {
  int status = -1;
  RunTmux({"-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& command, int width, int height, const std::vector<std::string>& env) {
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once, the counter the sessions within one.
  name_ = "moldar" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  status_file_ = "/tmp/" + name_ + ".status";
  // A leftover file of this name would make the new program look ended at once.
  std::remove(status_file_.c_str());
  std::string prefix = "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8";
  // The values are quoted, but the command is not, so the shell still splits it into words.
  for (const auto& e : env) prefix += " " + ShellQuote(e);
  // The exit status is written where the test can read it after the end;
  // the pane then stays, so the screen the program left can be read.
  std::string wrapped = prefix + " " + command + "; echo $? > " + ShellQuote(status_file_) + "; sleep 120";
  int status = -1;
  RunTmux({"new-session", "-d", "-s", name_, "-x", std::to_string(width), "-y", std::to_string(height), "sh", "-c",
           wrapped},
          &status, /*capture=*/false);
  // Success here means that tmux made the session. A command that cannot be found still counts as
  // started and shows up as exit status 127.
  started_ = status == 0;
  // The status line would take one row from the program's screen.
  if (started_) RunTmux({"set-option", "-t", name_, "status", "off"});
}

TmuxSession::~TmuxSession() {
  // Also ends a program still running, or the sleep that holds the pane open.
  if (started_) RunTmux({"kill-session", "-t", name_});
  std::remove(status_file_.c_str());
}

void TmuxSession::Send(const std::string& keys, bool literal) {
  std::vector<std::string> args = {"send-keys", "-t", name_};
  if (literal) args.push_back("-l");
  args.push_back(keys);
  RunTmux(args);
  // A short pause for the program to react, not a guarantee that it has.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void TmuxSession::SendRepeated(const std::string& key, int times) {
  RunTmux({"send-keys", "-t", name_, "-N", std::to_string(times), key});
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

std::string TmuxSession::Screen() const { return RunTmux({"capture-pane", "-p", "-t", name_}); }

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The screen is read at least once, even with a timeout of zero.
  do {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool TmuxSession::WaitForGone(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  do {
    // Text that has not appeared yet also counts as gone, so wait for it to show first.
    if (Screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool TmuxSession::Alive() const {
  // A session that failed to start has no status file either, so check Started first.
  std::ifstream in(status_file_);
  return !in.good();
}

int TmuxSession::ExitStatus() const {
  std::ifstream in(status_file_);
  int status = -1;
  if (in >> status) return status;
  return -1;
}

void TmuxSession::Resize(int width, int height) {
  RunTmux({"resize-window", "-t", name_, "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::PaneFormat(const std::string& format) const {
  // tmux ends its answer with a newline, stripped below so that callers can compare the bare
  // value.
  std::string out = RunTmux({"display-message", "-p", "-t", name_, format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::vector<std::string> TmuxSession::Lines() const { return ScreenLines(Screen()); }

std::string TmuxSession::Line(size_t y) const {
  const std::vector<std::string> lines = Lines();
  return y < lines.size() ? lines[y] : std::string();
}

// Qualified because the member's name hides the free function.
std::string TmuxSession::RowWith(const std::string& text) const { return test_support::RowWith(Screen(), text); }

bool TmuxSession::ChooseMenuItem(const std::string& menu_key, const std::string& shown, int item) {
  Send(menu_key);
  if (!WaitFor(shown)) return false;
  Send("Home");
  // Item 0 needs no Down; item 2 is two presses below the first, the third entry.
  if (item > 0) SendRepeated("Down", item);
  Send("Enter");
  return true;
}

bool TmuxSession::ExitedWith(int status, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Alive() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return !Alive() && ExitStatus() == status;
}

std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines;
  std::istringstream in(screen);
  // Blank rows inside the screen are kept, so an index here is the screen row. The final newline
  // adds no extra row.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string RowWith(const std::string& screen, const std::string& text) {
  for (const std::string& line : ScreenLines(screen))
    if (line.find(text) != std::string::npos) return line;
  return {};
}

}  // namespace moldar::test_support
