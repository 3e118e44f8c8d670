// The real program in tmux where it must ask before it destroys a file, must
// never leave the user stuck, and must say what it waits for: replacing
// files, the key browser after a delete, and waiting for a lock another
// program holds.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/program_session.h"
#include "support/scratch_directory.h"

namespace moldar::e2e {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

class AskingAndWaitingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    dir_ = ScratchDirectory("e2e-ask-");
    ASSERT_TRUE(MakeDemoFile(dir_ + "/demo.dat"));
  }

  // Started in the scratch directory on demo.dat with the open message and
  // the File menu closed, or without a file.
  std::unique_ptr<TmuxSession> StartOnDemo() { return StartOnFile(dir_, "demo.dat"); }
  std::unique_ptr<TmuxSession> StartEmpty() { return StartReady(dir_); }

  // The File menu's item `item` (counted from its top) chosen, and its
  // first file dialog, titled `title`, answered with demo.dat.
  static void ChooseFileItemOnDemo(TmuxSession& s, int item, const char* title) {
    ASSERT_TRUE(s.ChooseMenuItem("M-f", "Recover...", item)) << s.Screen();
    ASSERT_TRUE(s.WaitFor(title)) << s.Screen();
    s.Send("M-n");
    s.Type("demo.dat");
    s.Send("Enter");
  }

  std::string dir_;
};

// Print to a file device that exists asks first: Enter alone answers No and
// keeps the file, Yes replaces it with the window's text.
TEST_F(AskingAndWaitingTest, PrintAsksBeforeReplacingItsOutputFile) {
  std::ofstream(dir_ + "/OUTTXT") << "keep me";
  auto s = StartOnDemo();
  ASSERT_TRUE(s) << "the demo file did not open";
  s->Send("M-m");
  s->Send("o");
  s->Send("o");
  ASSERT_TRUE(s->WaitFor("Set Output Device")) << s->Screen();
  s->Type("OUTTXT");
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Set Output Device")) << s->Screen();
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer: demo.dat")) << s->Screen();

  struct Case {
    const char* answer;
    bool replaced;
  } cases[] = {{"Enter", false}, {"M-y", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    s->Send("M-w");
    ASSERT_TRUE(s->WaitFor("Print")) << s->Screen();
    s->Send("i");
    ASSERT_TRUE(s->WaitFor("OUTTXT exists.")) << s->Screen();
    EXPECT_TRUE(s->WaitFor("Replace it?"));
    s->Send(c.answer);
    ASSERT_TRUE(s->WaitForGone("Replace it?")) << s->Screen();
    if (c.replaced) {
      for (int i = 0; i < 100 && ReadFileText(dir_ + "/OUTTXT") == "keep me"; ++i) std::this_thread::sleep_for(50ms);
      const std::string printed = ReadFileText(dir_ + "/OUTTXT");
      EXPECT_NE(printed, "keep me");
      EXPECT_NE(printed.find("\r\n"), std::string::npos) << "the window's lines: " << printed;
    } else {
      std::this_thread::sleep_for(300ms);  // time for a wrong write to land
      EXPECT_EQ(ReadFileText(dir_ + "/OUTTXT"), "keep me");
    }
  }
}

// Clone and Recover make new files: onto an existing name they are refused
// (status 59) and the file stays as it was.
TEST_F(AskingAndWaitingTest, CloneAndRecoverNeverReplaceAnExistingFile) {
  std::ofstream(dir_ + "/taken.dat") << "keep me";
  auto s = StartEmpty();
  ASSERT_TRUE(s) << "the program did not start";
  struct Case {
    int item;  // in the File menu
    const char* source_title;
  } cases[] = {{2, "File to Clone"}, {3, "Record File to Recover"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source_title);
    ASSERT_NO_FATAL_FAILURE(ChooseFileItemOnDemo(*s, c.item, c.source_title));
    ASSERT_TRUE(s->WaitFor("New File")) << s->Screen();
    s->Type("taken.dat");
    s->Send("Enter");
    ASSERT_TRUE(s->WaitFor("Error    : File already exists")) << s->Screen();
    EXPECT_EQ(s->Screen().find("Replace it?"), std::string::npos);
    s->Send("Escape");
    ASSERT_TRUE(s->WaitForGone("Error    : File already exists")) << s->Screen();
    EXPECT_EQ(ReadFileText(dir_ + "/taken.dat"), "keep me");
  }
}

// The second file of Save and Clone may have spaces and other characters
// the old rules refused: the file is made under that very name.
TEST_F(AskingAndWaitingTest, TargetNamesWithSpacesAreMadeAsTyped) {
  auto s = StartEmpty();
  ASSERT_TRUE(s) << "the program did not start";
  struct Case {
    int item;  // in the File menu
    const char* source_title;
    const char* target_title;
    const char* target;
    const char* done;
  } cases[] = {
      {5, "Record File to Save", "DOS Output File", "my out+1.seq", "300 records Saved!"},
      {2, "File to Clone", "New File", "my copy;2.dat", "File cloned!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_NO_FATAL_FAILURE(ChooseFileItemOnDemo(*s, c.item, c.source_title));
    ASSERT_TRUE(s->WaitFor(c.target_title)) << s->Screen();
    s->Type(c.target);
    s->Send("Enter");
    ASSERT_TRUE(s->WaitFor(c.done)) << s->Screen();
    EXPECT_EQ(s->Screen().find("Invalid file name."), std::string::npos);
    s->Send("Enter");
    ASSERT_TRUE(s->WaitForGone(c.done)) << s->Screen();
    EXPECT_FALSE(ReadFileText(dir_ + "/" + c.target).empty()) << "made under the name typed";
  }
}

// The key browser's last loaded record deleted: Down goes on to the record
// after it, PgDn and Ctrl-PgDn reach the end of the key path, and no error
// shows on the way.
TEST_F(AskingAndWaitingTest, KeyBrowserReachesEveryRecordAfterItsLastLoadedOneIsDeleted) {
  auto s = StartOnDemo();
  ASSERT_TRUE(s) << "the demo file did not open";
  s->Send("M-v");
  s->Send("b");
  ASSERT_TRUE(s->WaitFor("Key Browser: demo.dat")) << s->Screen();
  ASSERT_TRUE(s->WaitFor(" 1001 ")) << s->Screen();
  // The browser loads 100 records: 1001 .. 1100. Onto the last, make it
  // the current record and delete it.
  s->SendRepeated("Down", 99);
  ASSERT_TRUE(s->WaitFor(" 1100 ")) << s->Screen();
  s->Send("Space");
  s->Send("C-d");
  ASSERT_TRUE(s->WaitFor("Record has been deleted.")) << s->Screen();
  s->Send("Enter");
  ASSERT_TRUE(s->WaitForGone("Record has been deleted.")) << s->Screen();

  s->Send("Down");
  ASSERT_TRUE(s->WaitFor(" 1101 ")) << s->Screen();
  // Space makes the focused record current: the data buffer shows which.
  s->Send("Space");
  s->Send("M-d");
  ASSERT_TRUE(s->WaitFor("Data Buffer: demo.dat")) << s->Screen();
  EXPECT_TRUE(
      s->WaitFor("\u2551"
                 "4D040000"))
      << "1101 is 0x44D\n"
      << s->Screen();
  s->Send("F4");  // back to the browser
  ASSERT_TRUE(s->WaitForGone("Data Buffer: demo.dat")) << s->Screen();
  EXPECT_EQ(s->RowWith(" 1100 "), "") << "the deleted record is gone\n" << s->Screen();

  // PgDn walks the rest of the key path page by page.
  s->SendRepeated("PageDown", 20);
  EXPECT_TRUE(s->WaitFor(" 1300 ")) << s->Screen();
  s->Send("C-PageUp");
  ASSERT_TRUE(s->WaitFor(" 1001 ")) << s->Screen();
  s->Send("C-PageDown");
  EXPECT_TRUE(s->WaitFor(" 1300 ")) << s->Screen();
  EXPECT_EQ(s->Screen().find("Record Manager Error"), std::string::npos) << s->Screen();
}

// A file another program holds in exclusive mode: the open's automatic
// retries say what they wait for and count down; Esc stops the wait and
// the failure is reported at once. When the holder lets go during a wait,
// the next try opens the file.
TEST_F(AskingAndWaitingTest, WaitingForALockShowsWhatAndEscStopsIt) {
  auto holder = StartEmpty();
  ASSERT_TRUE(holder) << "the holder did not start";
  // Exclusive: the fourth mode below the first; Alt-O presses Open.
  ASSERT_TRUE(OpenFromDialog(*holder, "demo.dat", {"M-m", "Down", "Down", "Down", "Down", "M-o"})) << holder->Screen();
  ASSERT_TRUE(AnswerOpened(*holder)) << holder->Screen();

  {
    auto waiter = StartProgram(dir_, "demo.dat");
    ASSERT_TRUE(waiter->Started());
    ASSERT_TRUE(waiter->WaitFor("Esc stops waiting.")) << waiter->Screen();
    const std::string screen = waiter->Screen();
    EXPECT_NE(screen.find("The file demo.dat is in use"), std::string::npos) << screen;
    EXPECT_NE(screen.find("status 85"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Operation: Open file"), std::string::npos) << screen;
    const std::regex left("giving up in ([0-9]+) s");
    std::smatch m;
    const std::string row = RowWith(screen, "giving up in");
    ASSERT_TRUE(std::regex_search(row, m, left)) << screen;
    const int first_left = std::stoi(m[1]);
    EXPECT_GT(first_left, 15) << "five waits of five seconds";
    EXPECT_LE(first_left, 25);
    // The count goes down while it waits.
    std::this_thread::sleep_for(2200ms);
    const std::string later = RowWith(waiter->Screen(), "giving up in");
    ASSERT_TRUE(std::regex_search(later, m, left)) << waiter->Screen();
    EXPECT_LT(std::stoi(m[1]), first_left);

    const auto pressed = std::chrono::steady_clock::now();
    waiter->Send("Escape");
    ASSERT_TRUE(waiter->WaitFor("Record Manager Error # 85", 5s)) << waiter->Screen();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, 5s);
    EXPECT_EQ(waiter->Screen().find("Esc stops waiting."), std::string::npos);
    waiter->Send("Escape");  // give up
    ASSERT_TRUE(waiter->WaitForGone("Record Manager Error # 85")) << waiter->Screen();
    EXPECT_EQ(waiter->Screen().find("File open successful."), std::string::npos);
    EXPECT_TRUE(waiter->Alive());
  }

  auto waiter = StartProgram(dir_, "demo.dat");
  ASSERT_TRUE(waiter->Started());
  ASSERT_TRUE(waiter->WaitFor("Esc stops waiting.")) << waiter->Screen();
  holder->Send("C-c");
  ASSERT_TRUE(holder->WaitFor("File close successful.")) << holder->Screen();
  holder->Send("Enter");
  EXPECT_TRUE(waiter->WaitFor("File open successful.", 8s)) << waiter->Screen();
  EXPECT_EQ(waiter->Screen().find("Record Manager Error"), std::string::npos) << waiter->Screen();
}

// A record another program holds locked: the wait names its position and
// the process that holds it, and so does the error box after Esc.
TEST_F(AskingAndWaitingTest, WaitingForALockedRecordNamesItsPositionAndHolder) {
  auto holder = StartOnDemo();
  ASSERT_TRUE(holder) << "the holder did not start";
  auto waiter = StartOnDemo();
  ASSERT_TRUE(waiter) << "the waiter did not start";
  for (TmuxSession* s : {holder.get(), waiter.get()}) {
    std::this_thread::sleep_for(300ms);  // a lone Escape just before would make Alt-L Escape Escape l
    s->Send("M-l");
    ASSERT_TRUE(s->WaitFor("Single Nowait Locks")) << s->Screen();
    s->Send("s");
    ASSERT_TRUE(s->WaitForGone("Single Nowait Locks")) << s->Screen();
  }
  holder->Send("M-d");
  ASSERT_TRUE(holder->WaitFor("Data Buffer: demo.dat")) << holder->Screen();
  holder->Send("C-Home");  // the first record, locked
  ASSERT_TRUE(
      holder->WaitFor("\u2551"
                      "E9030000"))
      << holder->Screen();  // 1001

  waiter->Send("C-Home");
  ASSERT_TRUE(waiter->WaitFor("Esc stops waiting.")) << waiter->Screen();
  const std::regex named("record at position [0-9]+ is locked by process [0-9]+");
  const std::string screen = waiter->Screen();
  EXPECT_NE(screen.find("A record of demo.dat is locked"), std::string::npos) << screen;
  EXPECT_NE(screen.find("status 84"), std::string::npos) << screen;
  EXPECT_TRUE(std::regex_search(screen, named)) << screen;
  waiter->Send("Escape");
  ASSERT_TRUE(waiter->WaitFor("Error    : Record in use")) << waiter->Screen();
  EXPECT_TRUE(std::regex_search(waiter->RowWith("Detail   :"), named)) << waiter->Screen();
  waiter->Send("Escape");
  EXPECT_TRUE(waiter->WaitForGone("Error    : Record in use")) << waiter->Screen();
}

}  // namespace
}  // namespace moldar::e2e
