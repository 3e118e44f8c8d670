// The real program in tmux, where Linux differs from the old rules: the
// command line's usage errors, terminals that cannot hold a full screen,
// file names as Linux has them, replacing files, and the hot keys of the
// Create dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

class LinuxWaysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = ScratchDirectory("e2e-linux-");
  }

  // Started in the scratch directory with the File menu closed.
  std::unique_ptr<TmuxSession> StartReady() { return test_support::StartReady(dir_); }

  void MakeDemo(const std::string& name) { ASSERT_TRUE(MakeDemoFile(dir_ + "/" + name)) << name; }

  std::string dir_;
};

TEST_F(LinuxWaysTest, UsageErrorsExitTwoAndTerminalsWithoutCursorMovesExitOne) {
  const std::string binary = MOLDAR_BINARY;
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"-x", "moldar: unknown option '-x'"},
      {"--verbose a.dat", "moldar: unknown option '--verbose'"},
      {"-Ixyz", "moldar: option '-Ixyz' needs an interrupt number"},
  };
  for (const Case& c : cases) {
    auto [status, out, err] = RunShell(binary + " " + c.args + " 2>&1 >/dev/null < /dev/null");
    EXPECT_EQ(status, 2) << c.args;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("Usage: moldar"), std::string::npos) << "the usage goes to stderr: " << out;
  }

  // A real terminal whose type cannot address the cursor: refused before
  // anything is drawn, with exit 1.
  for (const char* type : {"dumb"}) {
    ProgramStart start;
    start.args = "2> err.txt";
    start.prefix = std::string("TERM=") + type;
    auto s = StartProgram(dir_, start);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->ExitedWith(1)) << type << "\n" << s->Screen();
    const std::string shown = ReadFileText(dir_ + "/err.txt");
    EXPECT_NE(shown.find(std::string("the terminal type ") + type + " cannot move the cursor"), std::string::npos)
        << shown;
  }
}

TEST_F(LinuxWaysTest, CreateDialogGivesRecordSizeAndCreateTheirOwnLetters) {
  auto s = StartReady();
  ASSERT_TRUE(s) << "the program did not start";
  ASSERT_TRUE(s->ChooseMenuItem("M-f", "Create...", 1)) << s->Screen();
  ASSERT_TRUE(s->WaitFor("Create File")) << s->Screen();
  s->Type("made.dat");
  ASSERT_TRUE(s->WaitFor("Cr")) << s->Screen();
  // Alt-R goes to Record Size (and no longer presses Create): what is
  // typed there lands in the field.
  s->Send("M-r");
  s->Type("64");
  ASSERT_TRUE(s->WaitFor("64")) << s->Screen();
  EXPECT_EQ(s->Screen().find("Operation: Create file"), std::string::npos) << s->Screen();
  // Alt-E presses Create: without keys the record manager refuses it.
  s->Send("M-e");
  EXPECT_TRUE(s->WaitFor("Operation: Create file")) << s->Screen();
}

// Names with spaces and the old forbidden characters open from the dialog,
// in directories of such names too; a stem completed with the pattern's
// extension opens the listed file whatever the case of its extension.
TEST_F(LinuxWaysTest, OpenDialogTakesLinuxNamesAndTheListedCase) {
  std::filesystem::create_directories(dir_ + "/my files+old");
  MakeDemo("my files+old/client list;2.dat");
  MakeDemo("zeta.dat");
  auto s = StartReady();
  ASSERT_TRUE(s) << "the program did not start";

  struct Case {
    std::vector<std::string> typed;  // each followed by Enter
    const char* title;
  } cases[] = {
      {{"my files+old/client list;2.dat"}, "client list;2.dat"},
      {{"*.DAT", "zeta"}, "zeta.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    s->Send("C-o");
    ASSERT_TRUE(s->WaitFor("Open File")) << s->Screen();
    for (const std::string& t : c.typed) {
      s->Send("M-n");
      s->Type(t);
      s->Send("Enter");
    }
    // Only the file of that exact name exists: any other name would be
    // "File not found".
    ASSERT_TRUE(s->WaitFor("File open successful.")) << s->Screen();
    EXPECT_EQ(s->Screen().find("Invalid file name."), std::string::npos);
    ASSERT_TRUE(AnswerOpened(*s)) << s->Screen();
    s->Send("C-c");
    ASSERT_TRUE(AnswerClosed(*s)) << s->Screen();
  }
}

// Close and Exit with a transaction open ask: Cancel (the default) keeps
// everything as it was, End commits, Abort drops the changes.
TEST_F(LinuxWaysTest, CloseAndExitAskWhatBecomesOfAnOpenTransaction) {
  MakeDemo("demo.dat");
  auto s = StartOnFile(dir_, "demo.dat");
  ASSERT_TRUE(s) << "the demo file did not open";
  auto begin = [&] {
    std::this_thread::sleep_for(300ms);  // a lone Escape just before would make Alt-B Escape Escape b
    s->Send("M-b");
    ASSERT_TRUE(s->WaitFor("Transaction tracking started.")) << s->Screen();
    s->Send("Enter");
    ASSERT_TRUE(s->WaitForGone("Transaction tracking started."));
  };
  begin();
  for (const char* command : {"C-c", "M-x"}) {
    SCOPED_TRACE(command);
    s->Send(command);
    ASSERT_TRUE(s->WaitFor("A transaction is open.")) << s->Screen();
    s->Send("Enter");  // Cancel
    ASSERT_TRUE(s->WaitForGone("A transaction is open.")) << s->Screen();
    EXPECT_EQ(s->Screen().find("File close successful."), std::string::npos) << s->Screen();
    EXPECT_TRUE(s->Alive());
  }
  // Abort on Close: the transaction ends, then the file closes.
  s->Send("C-c");
  ASSERT_TRUE(s->WaitFor("A transaction is open.")) << s->Screen();
  s->Send("M-a");
  ASSERT_TRUE(s->WaitFor("Transaction tracking aborted!")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(AnswerClosed(*s)) << s->Screen();

  // End on Exit.
  ASSERT_TRUE(OpenFromDialog(*s, "demo.dat")) << s->Screen();
  ASSERT_TRUE(AnswerOpened(*s)) << s->Screen();
  begin();
  s->Send("M-x");
  ASSERT_TRUE(s->WaitFor("A transaction is open.")) << s->Screen();
  s->Send("M-e");
  ASSERT_TRUE(s->WaitFor("Transaction tracking ended.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("File close successful.")) << s->Screen();
  s->Send("Enter");
  EXPECT_TRUE(s->ExitedWith(0)) << s->Screen();
}

// A listed name that is not valid UTF-8 is shown with U+FFFD but opened
// by its real bytes.
TEST_F(LinuxWaysTest, ANameThatIsNotUtf8OpensByItsOwnBytes) {
  MakeDemo("caf\xE9.dat");  // Latin-1: not UTF-8
  auto s = StartReady();
  ASSERT_TRUE(s) << "the program did not start";
  ASSERT_TRUE(OpenFromDialog(*s, "*.dat")) << s->Screen();
  ASSERT_TRUE(s->WaitFor("caf\uFFFD.dat")) << "the list shows the name, its odd byte replaced\n" << s->Screen();
  // The pattern left the file list focused; into the directory list and
  // back makes its entry fill the name line.
  s->Send("Tab");
  s->Send("BTab");
  ASSERT_TRUE(s->WaitFor("/caf\uFFFD.dat")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitFor("File open successful.")) << s->Screen();
  EXPECT_EQ(s->Screen().find("File not found"), std::string::npos);
  s->Send("Enter");
}

// Save onto an existing file asks first; Enter alone answers No and keeps
// the file, Yes replaces it.
TEST_F(LinuxWaysTest, SaveAsksBeforeReplacingAFileAndNoIsTheDefault) {
  MakeDemo("demo.dat");
  std::ofstream(dir_ + "/out.seq") << "keep me";
  auto s = StartReady();
  ASSERT_TRUE(s) << "the program did not start";
  struct Case {
    const char* answer;
    bool replaced;
  } cases[] = {{"Enter", false}, {"M-y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(s->ChooseMenuItem("M-f", "Save...", 5)) << s->Screen();
    ASSERT_TRUE(s->WaitFor("Record File to Save")) << s->Screen();
    s->Send("M-n");
    s->Type("demo.dat");
    s->Send("Enter");
    ASSERT_TRUE(s->WaitFor("DOS Output File")) << s->Screen();
    s->Type("out.seq");
    s->Send("Enter");
    ASSERT_TRUE(s->WaitFor("out.seq exists.")) << s->Screen();
    EXPECT_TRUE(s->WaitFor("Replace it?"));
    s->Send(c.answer);
    if (c.replaced) {
      ASSERT_TRUE(s->WaitFor("300 records Saved!")) << s->Screen();
      s->Send("Enter");
      ASSERT_TRUE(s->WaitForGone("records Saved!"));
      EXPECT_NE(ReadFileText(dir_ + "/out.seq"), "keep me");
      EXPECT_EQ(ReadFileText(dir_ + "/out.seq").back(), '\x1a');
    } else {
      ASSERT_TRUE(s->WaitForGone("Replace it?")) << s->Screen();
      EXPECT_EQ(s->Screen().find("Saved!"), std::string::npos) << s->Screen();
      EXPECT_EQ(ReadFileText(dir_ + "/out.seq"), "keep me");
    }
  }
}

}  // namespace
}  // namespace moldar::e2e
