/*
 * Drives a program inside a detached tmux session, so that tests can send keys to it and read its
 * screen as text. Each operation is a separate run of the tmux client, and the session name ties
 * these runs together. The constructor wraps the command in a shell line that writes its exit
 * status to a file in /tmp; the liveness and exit status queries read only that file and do not
 * ask tmux. Keys and screen changes are not synchronised, so callers poll the screen for the text
 * they expect.
 */
#include "tmux_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/scratch_directory.h"

extern char** environ;

namespace moldar::e2e {
namespace {

// Runs tmux with arguments (no shell) and returns its standard output.
// Without `capture` the output goes to /dev/null: a command that starts the
// tmux server must not hand it the pipe, or the pipe never reaches its end
// while the server lives.
std::string RunTmux(const std::vector<std::string>& args, int* status = nullptr, bool capture = true) {
  // A failed pipe returns before status is written, so callers set it to -1 beforehand.
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture)
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
  std::vector<char*> argv;
  // A socket name of its own keeps these sessions on a separate tmux server from the user's.
  std::vector<std::string> all = {"tmux", "-L", "moldar-e2e"};
  all.insert(all.end(), args.begin(), args.end());
  // argv points into the strings of all, which must not change from here until the spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to be closed before reading, or read would never see the end of the
  // output.
  close(pipe_fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int st = 0;
    // Waiting comes after the output is drained; a child blocked on a full pipe would never exit.
    // An exit code of 1 is reported as 1, death by a signal as -1.
    waitpid(pid, &st, 0);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  } else if (status) {
    *status = -1;
  }
  close(pipe_fds[0]);
  return out;
}

}  // namespace

bool TmuxSession::Available() {
  int status = -1;
  RunTmux({"-V"}, &status);
  return status == 0;
}

TmuxSession::TmuxSession(const std::string& command, int width, int height, const std::vector<std::string>& env) {
  static std::atomic<int> counter{0};
  // The pid separates test processes and the counter the sessions within one: process 4242 gets
  // moldar4242_0, then moldar4242_1.
  name_ = "moldar" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  status_file_ = "/tmp/" + name_ + ".status";
  // A leftover file of the same name would make the new session look ended.
  std::remove(status_file_.c_str());
  std::string prefix = "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8";
  for (const auto& e : env) prefix += " " + ShellQuote(e);
  // The exit status is written where the test can read it after the end;
  // the pane then stays, so the screen the program left can be read.
  std::string wrapped = prefix + " " + command + "; echo $? > " + ShellQuote(status_file_) + "; sleep 120";
  int status = -1;
  RunTmux({"new-session", "-d", "-s", name_, "-x", std::to_string(width), "-y", std::to_string(height), "sh", "-c",
           wrapped},
          &status, /*capture=*/false);
  started_ = status == 0;
  // tmux's own status line would take a row of the window from the program.
  if (started_) RunTmux({"set-option", "-t", name_, "status", "off"});
}

TmuxSession::~TmuxSession() {
  if (started_) RunTmux({"kill-session", "-t", name_});
  std::remove(status_file_.c_str());
}

void TmuxSession::Send(const std::string& keys, bool literal) {
  std::vector<std::string> args = {"send-keys", "-t", name_};
  if (literal) args.push_back("-l");
  args.push_back(keys);
  RunTmux(args);
  // Gives the program time to take the key before the next one; an Escape followed at once by
  // another key can be read as an Alt combination.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

void TmuxSession::SendRepeated(const std::string& key, int times) {
  RunTmux({"send-keys", "-t", name_, "-N", std::to_string(times), key});
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

std::string TmuxSession::Screen() const { return RunTmux({"capture-pane", "-p", "-t", name_}); }

bool TmuxSession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The screen is checked before the clock, so even a zero timeout looks once.
  do {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool TmuxSession::WaitForGone(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = std::chrono::steady_clock::now() + timeout;
  do {
    if (Screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool TmuxSession::Alive() const {
  // The shell creates the file only once the command has ended, so its existence means the program
  // is gone.
  std::ifstream in(status_file_);
  return !in.good();
}

int TmuxSession::ExitStatus() const {
  std::ifstream in(status_file_);
  // -1 cannot be mistaken for a shell status, which lies in 0 to 255; it means no number could be
  // read.
  int status = -1;
  if (in >> status) return status;
  return -1;
}

void TmuxSession::Resize(int width, int height) {
  RunTmux({"resize-window", "-t", name_, "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::PaneFormat(const std::string& format) const {
  // tmux ends the value with a newline; it is trimmed so that a flag compares equal to "1".
  std::string out = RunTmux({"display-message", "-p", "-t", name_, format});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string TestScratchDirectory(const std::string& prefix) { return test_support::ScratchDirectory(prefix); }

}  // namespace moldar::e2e
