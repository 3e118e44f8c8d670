/*
 * Starts the program under test in a tmux session and takes it through its common screens by
 * sending keys and waiting for text. StartProgram writes a start script into the scratch directory
 * and runs it, and StartOnFile and StartReady build on it and then answer the opening screens. The
 * other helpers work on a session already running and report a missing screen as false, so the
 * caller decides whether the test fails. They expect the screen the previous step left, so their
 * order matters.
 */
#include "support/program_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "support/child_process.h"

namespace moldar::test_support {

bool MakeDemoFile(const std::string& path) { return RunProgram({MOLDAR_MAKE_DEMO, path}).exit_code == 0; }

std::unique_ptr<TmuxSession> StartProgram(const std::string& dir, const ProgramStart& start) {
  // Numbering the scripts lets one test start the program several times in the same directory
  // without overwriting a script still in use.
  static std::atomic<int> scripts{0};
  const std::string script = dir + "/start" + std::to_string(scripts++) + ".sh";
  // exec keeps the shell's process, so the number $$ wrote to the pid file is also the program's.
  // The temporary stream closes at the end of this statement, so the script is complete before a
  // session runs it.
  std::ofstream(script) << "cd " << ShellQuote(dir) << " && " << (start.write_pid ? "echo $$ > pid && " : "")
                        << start.prefix << " exec " << ShellQuote(MOLDAR_BINARY) << " " << start.args << "\n";
  std::vector<std::string> env = {"MOLDAR_SETUP=" + dir + "/MOLDAR.CFG"};
  env.insert(env.end(), start.env.begin(), start.env.end());
  std::unique_ptr<TmuxSession> s;
  if (start.from_shell) {
    env.emplace_back("PS1=READY$ ");
    s = std::make_unique<TmuxSession>("bash --norc --noprofile -i", start.width, start.height, env);
    if (!s->WaitFor("READY$")) {
      ADD_FAILURE() << "the shell showed no prompt:\n" << s->Screen();
      return s;
    }
    s->Type("sh " + ShellQuote(script));
    s->Send("Enter");
  } else {
    s = std::make_unique<TmuxSession>("sh " + ShellQuote(script), start.width, start.height, env);
  }
  return s;
}

std::unique_ptr<TmuxSession> StartProgram(const std::string& dir, const std::string& args) {
  ProgramStart start;
  start.args = args;
  return StartProgram(dir, start);
}

bool CloseStartMenu(TmuxSession& s) {
  if (!s.WaitFor("Open...  Ctrl-O")) return false;
  s.Send("Escape");
  // The second Escape, which leaves the menu bar, is sent only once the first has visibly closed
  // the menu.
  if (!s.WaitForGone("Open...  Ctrl-O")) return false;
  s.Send("Escape");
  return true;
}

bool AnswerOpenAndCloseStartMenu(TmuxSession& s) {
  if (!s.WaitFor("File open successful.")) return false;
  s.Send("Enter");
  return CloseStartMenu(s);
}

std::unique_ptr<TmuxSession> StartOnFile(const std::string& dir, const std::string& file, ProgramStart start) {
  start.args = file + (start.args.empty() ? "" : " " + start.args);
  auto s = StartProgram(dir, start);
  if (!s->Started() || !AnswerOpenAndCloseStartMenu(*s)) return nullptr;
  return s;
}

std::unique_ptr<TmuxSession> StartReady(const std::string& dir, ProgramStart start) {
  auto s = StartProgram(dir, start);
  if (!s->Started() || !CloseStartMenu(*s)) return nullptr;
  return s;
}

// True means only that the keys were sent; AnswerOpened waits for the result.
bool OpenFromDialog(TmuxSession& s, const std::string& name, const std::vector<std::string>& keys) {
  s.Send("C-o");
  if (!s.WaitFor("Open File")) return false;
  s.Send("M-n");
  s.Type(name);
  for (const std::string& k : keys) s.Send(k);
  return true;
}

bool AnswerOpened(TmuxSession& s) {
  if (!s.WaitFor("File open successful.")) return false;
  s.Send("Enter");
  return s.WaitForGone("File open successful.");
}

bool AnswerClosed(TmuxSession& s) {
  if (!s.WaitFor("File close successful.")) return false;
  s.Send("Enter");
  return s.WaitForGone("File close successful.");
}

bool ExitClosingTheFile(TmuxSession& s) {
  s.Send("M-x");
  if (!s.WaitFor("File close successful.")) return false;
  s.Send("Enter");
  return s.ExitedWith(0);
}

}  // namespace moldar::test_support
