// The real program in tmux at 80x25: its start screen, the menus driven by
// the keyboard, the About box, Exit, and a walk through the demo file.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/program_session.h"
#include "support/scratch_directory.h"

namespace moldar::e2e {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

// The rows of the buffer windows (hex and ASCII panes), for comparing
// records without the clock and the position indicator.
std::vector<std::string> DataRows(const std::string& screen) {
  std::vector<std::string> rows;
  for (const std::string& line : ScreenLines(screen))
    if (line.find("\u2551") != std::string::npos && line.find("\u2502") != std::string::npos) rows.push_back(line);
  return rows;
}

// Polls until the buffer rows on the screen satisfy `done`; the rows last
// seen are left in `rows`.
template <class Done>
bool WaitForRows(const TmuxSession& s, std::vector<std::string>& rows, Done done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    rows = DataRows(s.Screen());
    if (!rows.empty() && done(rows)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}
bool WaitForOtherRows(const TmuxSession& s, std::vector<std::string>& rows, const std::vector<std::string>& old) {
  return WaitForRows(s, rows, [&](const std::vector<std::string>& now) { return now != old; });
}
bool WaitForTheseRows(const TmuxSession& s, const std::vector<std::string>& expected) {
  std::vector<std::string> rows;
  return WaitForRows(s, rows, [&](const std::vector<std::string>& now) { return now == expected; });
}

class MoldarE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = ScratchDirectory("e2e-");
  }

  // Makes the demo file, starts the program on it, and closes the "File
  // open successful." message and the File menu queued at start. Null when
  // any step failed.
  std::unique_ptr<TmuxSession> StartOnDemoFile() {
    const std::string demo = dir_ + "/demo.dat";
    if (!MakeDemoFile(demo)) return nullptr;
    return StartOnFile(dir_, ShellQuote(demo));
  }

  std::string dir_;
};

TEST_F(MoldarE2eTest, StartScreenMenusAboutAndExit) {
  auto s = StartProgram(dir_);
  ASSERT_TRUE(s->Started());
  // The File menu is open at start.
  ASSERT_TRUE(s->WaitFor("Open...  Ctrl-O")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("Exit      Alt-X"));
  const std::string bar = s->Line(0);
  EXPECT_EQ(bar.rfind("  \u2261  File  Input  Output  View  Locks  Window  Misc", 0), 0u) << bar;
  EXPECT_NE(bar.find(":"), std::string::npos) << bar;  // the clock

  // Esc closes the menu and a second Esc leaves the bar; F10 and the
  // arrows walk the bar; Enter drops.
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("Open...  Ctrl-O"));
  s->Send("Escape");
  // The status line's keys (while a menu is open, its item's hint may
  // take the line).
  const std::string keys = "Alt-X Exit  Ctrl-Home First  Ctrl-End Last  Ctrl-N Next  Ctrl-P Prev";
  EXPECT_TRUE(s->WaitFor(keys)) << s->Screen();
  EXPECT_NE(s->Line(24).find(keys), std::string::npos) << s->Line(24);
  s->Send("F10");
  s->Send("Right");
  s->Send("Right");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("Get First")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("Ctrl-Home"));
  s->Send("Left");  // the neighbour menu drops in its place
  ASSERT_TRUE(s->WaitFor("Open...  Ctrl-O")) << s->Screen();
  EXPECT_EQ(s->Screen().find("Get First"), std::string::npos);
  s->Send("Escape");
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("Open...  Ctrl-O"));

  // The hot key of a title drops its menu; the system menu holds About.
  s->Send("M-l");
  ASSERT_TRUE(s->WaitFor("No Locks")) << s->Screen();
  EXPECT_NE(s->RowWith("No Locks").find("\u221A"), std::string::npos) << s->RowWith("No Locks");
  s->Send("Escape");
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("No Locks"));
  s->Send("F10");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("About...")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("Version 1.00 S")) << s->Screen();
  EXPECT_NE(s->Screen().find("MOLDAR"), std::string::npos);
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Version 1.00 S"));

  s->Send("M-x");
  EXPECT_TRUE(s->ExitedWith(0)) << s->Screen();
  // The screen the program used is gone: the terminal is as it was.
  EXPECT_EQ(s->Screen().find("Alt-X Exit"), std::string::npos) << s->Screen();
}

TEST_F(MoldarE2eTest, WalkTheDemoFile) {
  auto s = StartOnDemoFile();
  ASSERT_TRUE(s) << "the demo file did not open";

  // The data buffer, then the first record of key path 1 in hex and ASCII.
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer: demo.dat")) << s->Screen();
  s->Send("C-Home");
  ASSERT_TRUE(s->WaitForGone("2020202020202020202020202020202020202020\u2502")) << s->Screen();
  const std::vector<std::string> first = DataRows(s->Screen());
  std::vector<std::string> second;
  s->Send("C-n");
  EXPECT_TRUE(WaitForOtherRows(*s, second, first)) << s->Screen();

  // Past the last record: the error dialog, then the last record again.
  std::vector<std::string> last;
  s->Send("C-End");
  ASSERT_TRUE(WaitForOtherRows(*s, last, second)) << s->Screen();
  s->Send("C-n");
  ASSERT_TRUE(s->WaitFor("Operation: Read next record")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("Error    : End of file"));
  EXPECT_TRUE(s->WaitFor("Trys     : 1"));
  s->Send("Escape");
  ASSERT_TRUE(s->WaitForGone("Operation: Read next record"));
  EXPECT_TRUE(WaitForTheseRows(*s, last)) << s->Screen();

  // Hex digits typed into the first name (bytes 21..) change both panes and
  // every other buffer window; Update stores them. A second window, moved
  // down from the keyboard so that both show.
  s->Send("M-d");  // keys are handled in turn: the moves go to the new window
  s->Send("C-F5");
  for (int i = 0; i < 9; ++i) s->Send("Down");
  s->Send("Enter");
  s->Send("Down");
  s->Type("4142");
  ASSERT_TRUE(s->WaitFor("\u2502AB")) << s->Screen();
  int rows_with_edit = 0;
  for (const std::string& line : s->Lines())
    if (line.find("41426F6E6E65") != std::string::npos && line.find("ABonne") != std::string::npos) ++rows_with_edit;
  EXPECT_EQ(rows_with_edit, 2) << s->Screen();
  EXPECT_NE(s->RowWith("\u2502AB"), "");
  s->Send("C-u");
  ASSERT_TRUE(s->WaitFor("Record has been updated.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Record has been updated."));
  // Read back from the file.
  s->Send("C-Home");
  ASSERT_TRUE(s->WaitForGone("ABonne")) << s->Screen();
  s->Send("C-End");
  EXPECT_TRUE(s->WaitFor("\u2502ABonne")) << s->Screen();

  // Get Equal on the key typed into the key buffer window finds the record:
  // the last record's customer id (key 0, its first four bytes).
  std::string last_id;
  {
    const std::vector<std::string> lines = s->Lines();
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i].find("41426F6E6E65") != std::string::npos) {
        // Past the desktop's shade and the window's left frame line.
        size_t at = 0;
        while (lines[i - 1].compare(at, 3, "\u2591") == 0) at += 3;
        last_id = lines[i - 1].substr(at + 3, 8);
        break;
      }
  }
  ASSERT_EQ(last_id.size(), 8u) << s->Screen();
  s->Send("C-Home");
  ASSERT_TRUE(s->WaitForGone("ABonne")) << s->Screen();
  s->Send("M-k");
  ASSERT_TRUE(s->WaitFor("Key Buffer: demo.dat")) << s->Screen();
  s->Type(last_id);
  s->Send("C-e");
  s->Send("F4");  // the key buffer window closes
  ASSERT_TRUE(s->WaitForGone("Key Buffer: demo.dat")) << s->Screen();
  EXPECT_NE(s->RowWith("\u2551" + last_id), "") << s->Screen();
  EXPECT_NE(s->RowWith("ABonne"), "") << s->Screen();

  // Exit with the file open: the close message comes first.
  EXPECT_TRUE(ExitClosingTheFile(*s)) << s->Screen();
}

TEST_F(MoldarE2eTest, TransactionAbortUndoesTheUpdate) {
  auto s = StartOnDemoFile();
  ASSERT_TRUE(s) << "the demo file did not open";
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer: demo.dat"));
  s->Send("C-Home");
  ASSERT_TRUE(s->WaitForGone("2020202020202020202020202020202020202020\u2502")) << s->Screen();
  const std::vector<std::string> before = DataRows(s->Screen());
  ASSERT_FALSE(before.empty());

  s->Send("M-b");
  ASSERT_TRUE(s->WaitFor("Transaction tracking started.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("TRANSACTIONS ON")) << s->Screen();
  // The data window keeps the focus.
  s->Send("Down");
  s->Type("5A5A");
  ASSERT_TRUE(s->WaitFor("\u2502ZZ"));
  s->Send("C-u");
  ASSERT_TRUE(s->WaitFor("Record has been updated.")) << s->Screen();
  s->Send("Enter");
  s->Send("M-a");
  ASSERT_TRUE(s->WaitFor("Transaction tracking aborted!")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("TRANSACTIONS ON")) << s->Screen();
  // Read back: another record, then the first one as it was.
  std::vector<std::string> other;
  const std::vector<std::string> aborted = DataRows(s->Screen());
  s->Send("C-End");
  ASSERT_TRUE(WaitForOtherRows(*s, other, aborted)) << s->Screen();
  s->Send("C-Home");
  EXPECT_TRUE(WaitForTheseRows(*s, before)) << s->Screen();
  EXPECT_TRUE(ExitClosingTheFile(*s)) << s->Screen();
}

TEST_F(MoldarE2eTest, BrowseKeyFieldsDecodesEveryKeyOfTheDemoFile) {
  auto s = StartOnDemoFile();
  ASSERT_TRUE(s) << "the demo file did not open";

  // View, Browse Key Fields: one line per record along key path 1, each
  // with the Integer id, the last name, city and zip, and the date of birth.
  s->Send("M-v");
  s->Send("b");
  ASSERT_TRUE(s->WaitFor("Key Browser: demo.dat")) << s->Screen();
  const std::regex row("\u2551 +1001 [A-Z][a-z]+ +[A-Z][a-z]+ +[0-9]{5} [0-3][0-9]/[01][0-9]/(19|20)[0-9]{2} ");
  std::smatch m;
  const std::string first = s->RowWith(" 1001 ");
  EXPECT_TRUE(std::regex_search(first, m, row)) << s->Screen();
  EXPECT_NE(s->RowWith(" 1002 "), "");

  // The last records are read when the list goes past its end of the cache.
  s->Send("C-PageDown");
  ASSERT_TRUE(s->WaitFor(" 1300 ")) << s->Screen();
  EXPECT_EQ(s->RowWith(" 1001 "), "");

  // Sideways, the balance (a Money field) comes into view beside the date.
  for (int i = 0; i < 20; ++i) s->Send("Right");
  const std::regex money("[0-9]{2}/[0-9]{2}/[0-9]{4} +-?[0-9]+ ");
  const std::string dated = s->RowWith("/");
  EXPECT_TRUE(std::regex_search(dated, m, money)) << s->Screen();

  // Space makes the focused record (the last, id 1300 = 0x514) the current
  // one: the data buffer window shows it.
  s->Send("Space");
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer: demo.dat")) << s->Screen();
  EXPECT_TRUE(s->WaitFor("\u255114050000")) << s->Screen();
  EXPECT_TRUE(ExitClosingTheFile(*s)) << s->Screen();
}

TEST(MoldarCommandLineTest, HelpVersionAndNoTerminal) {
  const std::string binary = MOLDAR_BINARY;
  auto [help_status, help, help_err] = RunShell(binary + " --help < /dev/null");
  EXPECT_EQ(help_status, 0);
  EXPECT_NE(help.find("Usage: moldar"), std::string::npos) << help;
  EXPECT_NE(help.find("-I<number>"), std::string::npos) << help;
  auto [version_status, version, version_err] = RunShell(binary + " --version < /dev/null");
  EXPECT_EQ(version_status, 0);
  EXPECT_EQ(version, "MOLDAR Version 1.00 S\n");
  // No usable terminal: a clear message and exit code 1, nothing drawn.
  auto [status, out, err] = RunShell("TERM=no-such-terminal " + binary + " < /dev/null 2>&1");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("moldar: cannot use the terminal"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b["), std::string::npos) << out;
}

}  // namespace
}  // namespace moldar::e2e
