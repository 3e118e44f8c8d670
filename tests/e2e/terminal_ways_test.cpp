// The real program in tmux, as a terminal user expects of any full-screen
// program: suspended to the shell and back with job control, a window that
// shrinks and grows back, tiling that keeps every window on the screen, and
// help for what is in front.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program_session.h"
#include "support/scratch_directory.h"

namespace moldar::e2e {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Rows first..last of a screen.
std::string Rows(const std::string& screen, int first, int last) {
  std::istringstream in(screen);
  std::string line, out;
  for (int y = 0; std::getline(in, line); ++y)
    if (y >= first && y <= last) out += line + "\n";
  return out;
}

class TerminalWaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = ScratchDirectory("e2e-terminal-");
  }

  // The program started in the scratch directory with `args`, its pid
  // written to dir/pid; from an interactive shell with job control when
  // `shell`, so that it can be stopped and brought back with fg.
  std::unique_ptr<TmuxSession> Start(const std::string& args, bool shell = false) {
    ProgramStart start;
    start.args = args;
    start.write_pid = true;
    start.from_shell = shell;
    auto s = StartProgram(dir_, start);
    EXPECT_TRUE(s->Started());
    return s;
  }

  // With the File menu that opens at start closed again (and the message
  // of a file opened from the command line answered).
  bool Ready(TmuxSession& s, bool opened = false) {
    if (!(opened ? AnswerOpenAndCloseStartMenu(s) : CloseStartMenu(s))) return false;
    std::this_thread::sleep_for(300ms);
    return true;
  }

  pid_t ProgramPid() const {
    std::istringstream in(ReadFileText(dir_ + "/pid"));
    pid_t pid = 0;
    in >> pid;
    return pid;
  }

  void MakeDemo(const std::string& name) { ASSERT_TRUE(MakeDemoFile(dir_ + "/" + name)) << name; }

  // The shell shows its prompt with the job stopped, and the terminal is
  // as the shell wants it: mouse reports off, cursor shown, main screen.
  void ExpectStoppedAtThePrompt(TmuxSession& s, size_t stops) {
    for (int i = 0; i < 100 && Count(s.Screen(), "Stopped") < stops; ++i) std::this_thread::sleep_for(50ms);
    const std::string screen = s.Screen();
    EXPECT_EQ(Count(screen, "Stopped"), stops) << screen;
    EXPECT_NE(screen.rfind("READY$"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Alt-X Exit"), std::string::npos) << screen;
    EXPECT_EQ(s.PaneFormat("#{mouse_any_flag}#{mouse_button_flag}#{mouse_sgr_flag}"), "000");
    EXPECT_EQ(s.PaneFormat("#{cursor_flag}"), "1");
    EXPECT_EQ(s.PaneFormat("#{alternate_on}"), "0");
  }

  // After fg: the whole screen is back, mouse reports on, and keys work.
  void ExpectBack(TmuxSession& s, const std::string& before) {
    s.Type("fg");
    s.Send("Enter");
    ASSERT_TRUE(s.WaitFor("Alt-X Exit")) << s.Screen();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Rows(s.Screen(), 1, 24), Rows(before, 1, 24));
    EXPECT_EQ(s.PaneFormat("#{mouse_sgr_flag}"), "1");
    EXPECT_EQ(s.PaneFormat("#{alternate_on}"), "1");
  }

  std::string dir_;
};

TEST_F(TerminalWaysTest, CtrlZTheMenuItemAndAStopSignalGiveTheShellBackAndFgRestoresTheScreen) {
  MakeDemo("demo.dat");
  auto s = Start("demo.dat", /*shell=*/true);
  ASSERT_TRUE(Ready(*s, true)) << s->Screen();
  s->Send("M-s");  // a window, so that there is more than the frame to bring back
  ASSERT_TRUE(s->WaitFor("File Statistics"));
  std::this_thread::sleep_for(300ms);
  const std::string before = s->Screen();

  s->Send("C-z");
  ExpectStoppedAtThePrompt(*s, 1);
  ExpectBack(*s, before);

  ASSERT_GT(ProgramPid(), 0);
  ASSERT_EQ(kill(ProgramPid(), SIGTSTP), 0);
  ExpectStoppedAtThePrompt(*s, 2);
  ExpectBack(*s, before);

  s->Send("M-f");
  ASSERT_TRUE(s->WaitFor("Suspend")) << s->Screen();
  s->Send("s");
  ExpectStoppedAtThePrompt(*s, 3);
  ExpectBack(*s, before);

  // Still answering keys, and it ends as usual.
  s->Send("M-x");
  ASSERT_TRUE(s->WaitFor("File close successful.")) << s->Screen();
  s->Send("Enter");
  EXPECT_TRUE(s->WaitForGone("Alt-X Exit"));
  for (int i = 0; i < 100 && kill(ProgramPid(), 0) == 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_NE(kill(ProgramPid(), 0), 0);
}

TEST_F(TerminalWaysTest, WindowsAreWhereTheyWereAfterTheTerminalShrankAndGrewAndTileKeepsThemOnScreen) {
  MakeDemo("demo.dat");
  auto s = Start("demo.dat");
  ASSERT_TRUE(Ready(*s, true)) << s->Screen();
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer"));
  s->Send("M-k");
  ASSERT_TRUE(s->WaitFor("Key Buffer"));
  s->Send("M-s");
  ASSERT_TRUE(s->WaitFor("File Statistics"));
  s->Send("F2");
  std::this_thread::sleep_for(500ms);
  const std::string tiled = s->Screen();
  // Every window is whole: as many right-hand corners as left-hand ones,
  // and every frame's top line ends on the screen.
  EXPECT_EQ(Count(tiled, "╔") + Count(tiled, "┌"), 3u) << tiled;
  EXPECT_EQ(Count(tiled, "╗") + Count(tiled, "┐"), 3u) << tiled;
  EXPECT_EQ(Count(tiled, "╚") + Count(tiled, "└"), 3u) << tiled;
  EXPECT_EQ(Count(tiled, "┘") + Count(tiled, "╝"), 3u) << tiled;

  for (auto [w, h] : {std::pair{50, 15}, {30, 8}, {79, 24}}) {
    s->Resize(w, h);
    std::this_thread::sleep_for(400ms);
  }
  s->Resize(80, 25);
  std::this_thread::sleep_for(600ms);
  const std::string back = s->Screen();
  EXPECT_EQ(Rows(back, 1, 24), Rows(tiled, 1, 24)) << back;
  EXPECT_NE(back.find("Misc"), std::string::npos);
}

TEST_F(TerminalWaysTest, OnANarrowScreenTheMenuTitlesStayAndTheIndicatorsMakeWay) {
  auto s = Start("");
  ASSERT_TRUE(Ready(*s));
  s->Resize(60, 20);
  std::this_thread::sleep_for(500ms);
  const std::string narrow = s->Screen();
  EXPECT_EQ(narrow.rfind("  ≡  File  Input  Output  View  Locks  Window  Misc", 0), 0u) << narrow;
  EXPECT_EQ(narrow.find("M "), std::string::npos) << narrow;  // no free-memory figure over the titles
  s->Resize(80, 25);
  std::this_thread::sleep_for(500ms);
  const std::string wide = s->Screen();
  EXPECT_NE(Rows(wide, 0, 0).find("M  "), std::string::npos) << wide;
}

TEST_F(TerminalWaysTest, F1GivesTheHelpOfWhatIsInFrontAndEscPutsTheScreenBack) {
  MakeDemo("demo.dat");
  auto s = Start("demo.dat");
  ASSERT_TRUE(Ready(*s, true)) << s->Screen();

  // A menu item: its hint on the status line, its help on F1, the menu
  // still open after Esc.
  s->Send("M-f");
  ASSERT_TRUE(s->WaitFor("Close the open file")) << s->Screen();
  s->Send("F1");
  ASSERT_TRUE(s->WaitFor("File > Close")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("Key: Ctrl-C"));
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("File > Close"));
  EXPECT_TRUE(s->WaitFor("Close the open file"));
  s->Send("Escape");
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("Close    Ctrl-C"));
  std::this_thread::sleep_for(300ms);

  // A window.
  s->Send("M-s");
  ASSERT_TRUE(s->WaitFor("File Statistics"));
  std::this_thread::sleep_for(300ms);
  const std::string before = s->Screen();
  s->Send("F1");
  ASSERT_TRUE(s->WaitFor("The open file's statistics")) << s->Screen();
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("The open file's statistics"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Rows(s->Screen(), 1, 24), Rows(before, 1, 24));

  // Every key, from the system menu; the list scrolls to its end.
  s->Send("M-Space");
  ASSERT_TRUE(s->WaitFor("Keys..."));
  s->Send("k");
  ASSERT_TRUE(s->WaitFor("help for what is in front")) << s->Screen();
  EXPECT_EQ(s->Screen().find("scroll a page"), std::string::npos);
  s->Send("End");
  EXPECT_TRUE(s->WaitFor("scroll a page")) << s->Screen();
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("scroll a page"));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(Rows(s->Screen(), 1, 24), Rows(before, 1, 24));
}

}  // namespace
}  // namespace moldar::e2e
