// The real terminal back end under tmux at 80x25: a probe program draws a
// known text and shows the events it decodes; keys are typed with
// send-keys and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace {

// A shell command line's standard output.
std::string Shell(const std::string& command) { return moldar::test_support::RunShell(command).out; }

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// Each test runs its own tmux server: SetUp waits for the probe's greeting, so the test body
// starts after the first drawing. The socket name repeats within a process, so TearDown must kill
// the server before the next SetUp.
class TmuxProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    const char* tmp = std::getenv("MOLDAR_TEST_TMP");
    std::string dir = tmp ? tmp : "/tmp";
    (void)std::system(("mkdir -p '" + dir + "'").c_str());
    // The process id keeps test processes running side by side on separate sockets and config
    // files.
    socket_ = "moldar-term-" + std::to_string(getpid());
    conf_ = dir + "/" + socket_ + ".conf";
    // With the status line off the pane has all 25 rows, which the "size 80x25" check needs. A
    // zero escape-time stops tmux from holding back a lone Esc to see whether a sequence follows.
    std::ofstream(conf_) << "set -g default-terminal tmux-256color\nset -g escape-time 0\nset -g status off\n";
    tmux_ = "tmux -L " + socket_ + " -f '" + conf_ + "' ";
    std::string start = tmux_ + "new-session -d -x 80 -y 25 -s probe '" TERM_PROBE_PATH "' 2>&1";
    // A detached new-session prints nothing on success, and 2>&1 turns an error message into
    // output that fails here.
    ASSERT_EQ(Shell(start), "");
    ASSERT_TRUE(WaitFor("probe ready")) << Screen();
  }

  void TearDown() override {
    // TearDown also runs after a skip, when both strings are still empty and there is nothing to
    // undo.
    if (!tmux_.empty()) Shell(tmux_ + "kill-server 2>/dev/null");
    if (!conf_.empty()) std::remove(conf_.c_str());
  }

  std::string Screen(bool escapes = false) {
    return Shell(tmux_ + "capture-pane -p " + (escapes ? "-e " : "") + "-t probe 2>&1");
  }

  // Only the sleeps count towards ms: the default allows 250 captures 20 ms apart, and the time
  // the captures take comes on top.
  bool WaitFor(const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void Keys(const std::string& keys) { Shell(tmux_ + "send-keys -t probe " + keys); }

  std::string socket_, conf_, tmux_;
};

TEST_F(TmuxProbe, DrawsTextGlyphsAndColours) {
  std::string screen = Screen();
  EXPECT_NE(screen.find("probe ready \u2550\u256C\u221A\u2261\u2191\u2193\u263A"), std::string::npos) << screen;
  EXPECT_NE(screen.find("size 80x25"), std::string::npos) << screen;
  std::string coloured = Screen(true);
  EXPECT_NE(coloured.find("93"), std::string::npos) << "bright yellow text";
  EXPECT_NE(coloured.find("44"), std::string::npos) << "on blue";
}

TEST_F(TmuxProbe, DecodesKeys) {
  struct Case {
    const char* keys;
    const char* shown;
  };
  const Case cases[] = {
      {"M-x", "KEY 2D00 s=08 Alt-X"},         {"C-o", "KEY 180F s=04 Ctrl-O"},
      {"C-Home", "KEY 7700 s=04 Ctrl-Home"},  {"C-End", "KEY 7500 s=04 Ctrl-End"},
      {"C-PPage", "KEY 8400 s=04 Ctrl-PgUp"}, {"C-NPage", "KEY 7600 s=04 Ctrl-PgDn"},
      {"C-Left", "KEY 7300 s=04 Ctrl-Left"},  {"C-Right", "KEY 7400 s=04 Ctrl-Right"},
      {"S-F6", "KEY 5900 s=02 Shift-F6"},     {"C-F5", "KEY 6200 s=04 Ctrl-F5"},
      {"F10", "KEY 4400 s=00 F10"},           {"BTab", "KEY 0F00 s=02 Shift-Tab"},
      {"S-Up", "KEY 4800 s=02 Up"},           {"Enter", "KEY 1C0D s=00 Enter"},
      {"Tab", "KEY 0F09 s=00 Tab"},           {"A", "KEY 1E41 s=02 'A'"},
      {"Escape", "KEY 011B s=00 Esc"},
  };
  // WaitFor searches the whole screen, so the expected texts must differ from case to case, or a
  // line left by an earlier key could match.
  for (const Case& c : cases) {
    Keys(c.keys);
    EXPECT_TRUE(WaitFor(c.shown, 3000)) << c.keys << "\n" << Screen();
  }
}

TEST_F(TmuxProbe, DecodesSgrMouseAndResizes) {
  // The bytes a terminal sends for a left press at column 5, row 3 and its release.
  Keys("-H 1b 5b 3c 30 3b 35 3b 33 4d 1b 5b 3c 30 3b 35 3b 33 6d");
  // Mouse reports count from 1 and the probe from 0, so 5;3 becomes 4,2. The final M marks a
  // press, m a release.
  EXPECT_TRUE(WaitFor("MOUSE down 4,2 b=1")) << Screen();
  EXPECT_TRUE(WaitFor("MOUSE up 4,2 b=0")) << Screen();
  Shell(tmux_ + "resize-window -t probe -x 100 -y 30");
  EXPECT_TRUE(WaitFor("RESIZE 100x30")) << Screen();
  EXPECT_TRUE(WaitFor("size 100x30")) << Screen();
}

}  // namespace
