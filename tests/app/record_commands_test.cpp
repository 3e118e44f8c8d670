// The record commands on real record files.
#include "app/record_commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_commands.h"
#include "app/settings.h"
#include "app/utility_app.h"
#include "app_test_support.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/desktop.h"
#include "platform/ui/history_store.h"
#include "platform/ui/window.h"
#include "record/keyed_file.h"
#include "record/record_manager_call.h"
#include "views/busy_notice.h"

namespace moldar::app {
namespace {

using testing::AppHarness;
using testing::MakeTestFile;

// Drives the application's record, transaction and manager commands against record files made for
// each test, and checks the screen texts, the file buffers and the enabled commands. StartWith
// makes a file and starts the application with it open; Command then runs one menu command to its
// end. Input for a dialog is therefore queued before the command that opens it. Showed searches
// what has appeared since the last ClearShown, so a test clears it before looking for a message
// that may have appeared earlier. DataText and the key buffer are raw bytes without a terminator,
// hence the explicit lengths.
std::string DataText(UtilityApp& app, size_t n = 4) {
  return std::string(reinterpret_cast<const char*>(app.File.DataBuffer()), n);
}

// Texts of the items on the level of `first`, from it on.
std::vector<std::string> KeyPathItems(UtilityApp& app, uint16_t first) {
  std::vector<std::string> texts;
  // Each item owns the next, so the walk borrows plain pointers; if the command is not in the
  // menu, the result is an empty list.
  for (ui::MenuItem* item = app.FindMenuItem(first); item != nullptr; item = item->next.get())
    texts.push_back(item->text);
  return texts;
}

// Gives each test its own application and directory. path_ stays available after StartWith for
// tests that compare the open file's name or open the file again.
class RecordCommandsTest : public ::testing::Test {
 protected:
  UtilityApp& StartWith(int keys, int records) {
    path_ = MakeTestFile(h_.Directory(), "test.dat", keys, records);
    return h_.Start({path_});
  }

  AppHarness h_;
  std::string path_;
};

TEST_F(RecordCommandsTest, OpenFromTheCommandLine) {
  UtilityApp& app = StartWith(1, 3);
  EXPECT_TRUE(h_.Terminal().Showed("File open successful."));
  ASSERT_TRUE(app.File.IsOpen());
  EXPECT_EQ(app.File.Name(), path_);
  // Opening swaps the two command ranges: what needs a closed file goes off and what needs an open
  // one comes on. Both ends of a range are included.
  for (uint16_t c = kFileCommands.first; c <= kFileCommands.last; ++c) EXPECT_FALSE(ui::View::CommandEnabled(c)) << c;
  for (uint16_t c = kRecordCommands.first; c <= kRecordCommands.last; ++c)
    EXPECT_TRUE(ui::View::CommandEnabled(c)) << c;
  // Opening reads no record, so there is no position yet.
  EXPECT_FALSE(app.PositionValid);
}

TEST_F(RecordCommandsTest, KeyPathMenusForFiveKeysThenOne) {
  UtilityApp& app = StartWith(5, 2);
  // The 0xFB character marks the current key path and two spaces stand in its place on the others.
  // Menu texts count keys from 1, while CurrentKeyNumber counts from 0.
  const std::vector<std::string> five = {"\xFB Key  1", "  Key  2", "  Key  3", "  Key  4", "  Key  5"};
  EXPECT_EQ(KeyPathItems(app, cmInputKeyPath), five);
  EXPECT_EQ(KeyPathItems(app, cmOutputKeyPath), five);
  EXPECT_EQ(app.FindMenuItem(1009)->command, 1009);
  EXPECT_EQ(app.FindMenuItem(1033)->command, 1033);

  // Key path 3 in the Output menu: both menus move, key 2 is current.
  for (int twice = 0; twice < 2; ++twice) {
    // Offset 2 is the item "Key  3". The second pass picks the path that is already current, which
    // must leave its mark on rather than toggle it.
    h_.Command(cmOutputKeyPath + 2);
    EXPECT_EQ(app.File.CurrentKeyNumber(), 2);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(app.IsChecked(static_cast<uint16_t>(cmInputKeyPath + k)), k == 2) << k;
      EXPECT_EQ(app.IsChecked(static_cast<uint16_t>(cmOutputKeyPath + k)), k == 2) << k;
    }
  }

  const std::string one = MakeTestFile(h_.Directory(), "one.dat", 1, 1);
  // Opened while the five-key file is still open and key 2 is current: both menus must shrink to
  // one item and the current key must return to 0.
  OpenNamedFile(app, one, 0, "");
  ASSERT_TRUE(app.File.IsOpen());
  EXPECT_EQ(app.File.Name(), one);
  EXPECT_EQ(KeyPathItems(app, cmInputKeyPath), std::vector<std::string>{"\xFB Key  1"});
  EXPECT_EQ(KeyPathItems(app, cmOutputKeyPath), std::vector<std::string>{"\xFB Key  1"});
  EXPECT_EQ(app.File.CurrentKeyNumber(), 0);
}

TEST_F(RecordCommandsTest, WalkPastTheEndReadsTheLastRecordAgain) {
  UtilityApp& app = StartWith(1, 3);
  h_.Command(cmGetFirst);
  EXPECT_EQ(DataText(app), "R000");
  ASSERT_TRUE(app.PositionValid);
  h_.Command(cmGetNext);
  h_.Command(cmGetNext);
  EXPECT_EQ(DataText(app), "R002");
  // Kept from before the failing read, to show that the recovery comes back to the same record and
  // not just to equal data.
  const int32_t last = app.LastPosition;
  h_.Terminal().ClearShown();
  h_.Command(cmGetNext);  // end of file: the error dialog, then the last record again
  EXPECT_TRUE(h_.Terminal().Showed("Operation: Read next record"));
  EXPECT_TRUE(h_.Terminal().Showed("Error    : End of file"));
  EXPECT_TRUE(h_.Terminal().Showed("Trys     : 1"));
  EXPECT_EQ(DataText(app), "R002");
  EXPECT_TRUE(app.PositionValid);
  EXPECT_EQ(app.LastPosition, last);
  // Status 43 has to count as an error again, or the next walk past the end would go unreported.
  EXPECT_TRUE(app.Policy.ErrorStatuses().Contains(43));  // put back after the re-read
  // The re-read restored the position: Get Previous goes on from there.
  h_.Command(cmGetPrevious);
  EXPECT_EQ(DataText(app), "R001");
}

TEST_F(RecordCommandsTest, GetEqualWithoutPositionLeavesTheBufferEmpty) {
  UtilityApp& app = StartWith(1, 3);
  // No record has this key: the file holds R000 to R002.
  std::memcpy(app.File.KeyBuffer(), "ZZZZ", 4);
  h_.Command(cmGetEqual);
  EXPECT_TRUE(h_.Terminal().Showed("Error    : Key value not found"));
  EXPECT_FALSE(app.PositionValid);
  // The buffer must show neither a record that was not read nor the key that was searched for.
  EXPECT_NE(DataText(app), "R000");
  EXPECT_NE(DataText(app), "ZZZZ");

  // A failed search does not block the next one: a key that exists brings back both the record and
  // a valid position.
  std::memcpy(app.File.KeyBuffer(), "R001", 4);
  h_.Command(cmGetEqual);
  EXPECT_EQ(DataText(app), "R001");
  EXPECT_TRUE(app.PositionValid);
}

TEST_F(RecordCommandsTest, GetPositionNeedsAValidPosition) {
  UtilityApp& app = StartWith(1, 3);
  // Refused because the file is open but no record has been read from it yet.
  h_.Command(cmGetPosition);
  EXPECT_TRUE(h_.Terminal().Showed("No valid record position!"));
  h_.Command(cmGetLast);
  ASSERT_TRUE(app.PositionValid);
  h_.Terminal().ClearShown();
  h_.Command(cmGetPosition);
  const std::string position = std::to_string(app.LastPosition);
  EXPECT_TRUE(h_.Terminal().Showed("Record Offset"));
  EXPECT_TRUE(h_.Terminal().Showed("     " + position + " "));
  // The position shown is also stored in history list 4, as the same decimal text.
  ASSERT_EQ(ui::GlobalHistory().Count(4), 1u);
  EXPECT_EQ(ui::GlobalHistory().Entry(4, 0), position);
}

TEST_F(RecordCommandsTest, GetDirectReadsTheTypedPosition) {
  UtilityApp& app = StartWith(1, 3);
  h_.Command(cmGetFirst);
  const int32_t first = app.LastPosition;
  h_.Command(cmGetLast);
  // Queued first, because the command opens its dialog and reads the answer before it returns.
  h_.Terminal().PushText(std::to_string(first));
  h_.Terminal().PushKey(text::kKeyEnter);
  h_.Command(cmGetDirect);
  EXPECT_EQ(DataText(app), "R000");
  EXPECT_EQ(app.LastPosition, first);

  // A position that holds no record: reported, the last good record again.
  h_.Terminal().PushText("999999");
  h_.Terminal().PushKey(text::kKeyEnter);
  h_.Command(cmGetDirect);
  // The position typed just before was that of R000, so this is the record that is read again.
  EXPECT_EQ(DataText(app), "R000");
  EXPECT_TRUE(app.PositionValid);
  EXPECT_EQ(app.LastPosition, first);

  // Cancel reads nothing.
  h_.Terminal().PushText("5");
  h_.Terminal().PushKey(text::kKeyEsc);
  h_.Command(cmGetDirect);
  EXPECT_EQ(DataText(app), "R000");
}

TEST_F(RecordCommandsTest, InsertUpdateDelete) {
  UtilityApp& app = StartWith(1, 2);
  h_.Command(cmGetFirst);
  // Changes the first four bytes of the R000 record in the buffer. Insert then stores it as a new
  // record under the key NEW1, and R000 stays in the file.
  std::memcpy(app.File.DataBuffer(), "NEW1", 4);
  h_.Command(cmInsert);
  EXPECT_TRUE(h_.Terminal().Showed("Record has been inserted."));
  // Get Equal searches by the key buffer, so the key is set there and not only in the data buffer.
  std::memcpy(app.File.KeyBuffer(), "NEW1", 4);
  h_.Command(cmGetEqual);
  EXPECT_EQ(DataText(app), "NEW1");
  // Bytes 4 and 5 lie behind the four-byte key, so the update changes data and the record can
  // still be found as NEW1.
  std::memcpy(app.File.DataBuffer() + 4, "XY", 2);
  h_.Command(cmUpdate);
  EXPECT_TRUE(h_.Terminal().Showed("Record has been updated."));
  // Reads the record back, so that the next check sees what the file holds and not the bytes just
  // put into the buffer.
  h_.Command(cmGetEqual);
  EXPECT_EQ(DataText(app, 6), "NEW1XY");
  h_.Command(cmDelete);
  EXPECT_TRUE(h_.Terminal().Showed("Record has been deleted."));
  // After a delete the buffer must no longer show the deleted record.
  EXPECT_NE(DataText(app), "NEW1");
  std::memcpy(app.File.KeyBuffer(), "NEW1", 4);
  h_.Terminal().ClearShown();
  h_.Command(cmGetEqual);
  EXPECT_TRUE(h_.Terminal().Showed("Error    : Key value not found"));
}

TEST_F(RecordCommandsTest, TransactionIndicatorLifecycle) {
  UtilityApp& app = StartWith(1, 2);
  ui::Desktop* desktop = app.GetDesktop();
  // Abort and End with no transaction: reported, nothing to remove.
  h_.Command(cmAbortTransaction);
  h_.Command(cmEndTransaction);
  EXPECT_EQ(app.IndicatorWindow, nullptr);

  // An ordinary window with the focus, so that a change of focus by the indicator would be
  // noticed.
  auto* work = desktop->Make<ui::Window>(ui::Rect(0, 5, 40, 15), "Work");
  ASSERT_EQ(desktop->Current(), work);
  h_.Command(cmBeginTransaction);
  EXPECT_TRUE(h_.Terminal().Showed("Transaction tracking started."));
  ASSERT_NE(app.IndicatorWindow, nullptr);
  // Kept to compare addresses: the second Begin must leave this very window in place, and Abort
  // must take it off the desktop.
  TransactionIndicator* indicator = app.IndicatorWindow;
  EXPECT_EQ(desktop->Current(), work);  // the indicator takes no focus
  const int w = desktop->Size().x;
  // Twenty columns wide and three rows high in the top right corner; on a desktop 80 wide that is
  // columns 60 to 79.
  EXPECT_EQ(indicator->GetBounds(), ui::Rect(w - 20, 0, w, 3));
  EXPECT_GE(desktop->IndexOf(indicator), 0);
  app.Flush();
  EXPECT_NE(h_.Row(2).find("TRANSACTIONS ON"), std::string::npos) << h_.Row(2);

  // A second Begin is refused by the record manager: still one indicator.
  h_.Command(cmBeginTransaction);
  EXPECT_EQ(app.IndicatorWindow, indicator);
  int indicators = 0;
  for (ui::View* v : desktop->Children())
    if (dynamic_cast<TransactionIndicator*>(v) != nullptr) ++indicators;
  EXPECT_EQ(indicators, 1);

  app.CloseAllWindows();
  // Destroys the views that are waiting for deletion, so the check that follows would also catch
  // an indicator that was only marked for closing.
  ui::View::FlushDestroyed();
  EXPECT_GE(desktop->IndexOf(indicator), 0);

  // A record inserted in the transaction is gone after Abort.
  h_.Command(cmGetFirst);
  std::memcpy(app.File.DataBuffer(), "TXN1", 4);
  h_.Command(cmInsert);
  h_.Command(cmAbortTransaction);
  EXPECT_TRUE(h_.Terminal().Showed("Transaction tracking aborted!"));
  EXPECT_EQ(app.IndicatorWindow, nullptr);
  // Abort has removed the window, so the old pointer serves here only as an address to look for.
  EXPECT_EQ(desktop->IndexOf(indicator), -1);
  std::memcpy(app.File.KeyBuffer(), "TXN1", 4);
  h_.Terminal().ClearShown();
  h_.Command(cmGetEqual);
  EXPECT_TRUE(h_.Terminal().Showed("Error    : Key value not found"));

  // Abort has been covered above; this second transaction checks that End removes the indicator as
  // well.
  h_.Command(cmBeginTransaction);
  ASSERT_NE(app.IndicatorWindow, nullptr);
  h_.Command(cmEndTransaction);
  EXPECT_TRUE(h_.Terminal().Showed("Transaction tracking ended."));
  EXPECT_EQ(app.IndicatorWindow, nullptr);
}

TEST_F(RecordCommandsTest, ResetClosesTheFileAndRemovesTheIndicator) {
  UtilityApp& app = StartWith(1, 2);
  // With both a file and a transaction open, the reset has to clean up the two of them.
  h_.Command(cmBeginTransaction);
  ASSERT_NE(app.IndicatorWindow, nullptr);
  h_.Command(cmResetManager);
  EXPECT_TRUE(h_.Terminal().Showed("File close successful."));
  EXPECT_TRUE(h_.Terminal().Showed("Record manager has been reset!"));
  EXPECT_FALSE(app.File.IsOpen());
  EXPECT_EQ(app.IndicatorWindow, nullptr);
  // The command ranges swap back to the state without a file, the reverse of what opening does.
  for (uint16_t c = kRecordCommands.first; c <= kRecordCommands.last; ++c) EXPECT_FALSE(ui::View::CommandEnabled(c));
  for (uint16_t c = kFileCommands.first; c <= kFileCommands.last; ++c) EXPECT_TRUE(ui::View::CommandEnabled(c));
}

TEST_F(RecordCommandsTest, SeveralFilesOnTheCommandLine) {
  // The files have different numbers of keys, so the menu size at the end tells which one it was
  // built for.
  const std::string first = MakeTestFile(h_.Directory(), "first.dat", 2, 1);
  const std::string second = MakeTestFile(h_.Directory(), "second.dat", 1, 1);
  UtilityApp& app = h_.Start({first, second});
  ASSERT_TRUE(app.File.IsOpen());
  EXPECT_EQ(app.File.Name(), second);
  // The first file was closed before the second was opened.
  const auto& shown = h_.Terminal().Shown();
  // -1 means not seen. The values are indexes into the list of shown texts, so comparing them
  // compares the order of the messages.
  int opened = -1, closed = -1, reopened = -1;
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
    // The conditional picks the variable to assign: the first match sets opened, and later ones
    // set reopened.
    if (shown[i].find("File open successful.") != std::string::npos) (opened < 0 ? opened : reopened) = i;
    if (shown[i].find("File close successful.") != std::string::npos && closed < 0) closed = i;
  }
  // Together the two comparisons also catch a missing message. Without a close, closed stays -1
  // and this one fails; without a second opening, reopened stays -1 and the next one fails.
  EXPECT_LT(opened, closed);
  EXPECT_LT(closed, reopened);
  EXPECT_EQ(KeyPathItems(app, cmInputKeyPath).size(), 1u);
}

TEST_F(RecordCommandsTest, FileThatCannotBeOpened) {
  UtilityApp& app = h_.Start({h_.Directory() + "/missing.dat"});
  EXPECT_TRUE(h_.Terminal().Showed("File not found"));
  EXPECT_FALSE(h_.Terminal().Showed("File open successful."));
  EXPECT_FALSE(app.File.IsOpen());
  for (uint16_t c = kRecordCommands.first; c <= kRecordCommands.last; ++c) EXPECT_FALSE(ui::View::CommandEnabled(c));
}

TEST_F(RecordCommandsTest, AfterAFailedCloseTheReleasedBuffersAreNotUsed) {
  UtilityApp& app = StartWith(1, 2);
  // Opens a window on the data buffer, which must not outlive the buffer when the close releases
  // it.
  h_.Command(cmDataBuffer);
  ASSERT_NE(dynamic_cast<ui::Window*>(app.GetDesktop()->Current()), nullptr);
  h_.Command(cmGetFirst);
  InterruptNumber = 5;  // nothing answers there: the close fails with 20
  h_.Terminal().ClearShown();
  h_.Command(cmCloseFile);
  EXPECT_TRUE(h_.Terminal().Showed("Error    : Record Manager not loaded"));
  EXPECT_FALSE(h_.Terminal().Showed("File close successful."));
  // The file still counts as open although its buffers are gone, so IsOpen alone does not tell
  // whether DataBuffer can be used.
  EXPECT_TRUE(app.File.IsOpen());
  EXPECT_EQ(app.File.DataBuffer(), nullptr);
  int windows = 0;
  for (ui::View* v : app.GetDesktop()->Children())  // the hidden busy notice stays for good
    if (dynamic_cast<ui::Window*>(v) != nullptr && dynamic_cast<views::BusyNoticeWindow*>(v) == nullptr) ++windows;
  EXPECT_EQ(windows, 0);                               // the buffer window went with the buffers
  EXPECT_TRUE(ui::View::CommandEnabled(cmCloseFile));  // so that the close can be tried again

  // The record commands are refused before they reach the released buffers.
  InterruptNumber = record::kDefaultInterruptNumber;
  // With the interrupt number valid again, the refusal comes from the released buffers and not
  // from an unreachable manager.
  for (uint16_t command : {cmGetNext, cmGetDirect, cmInsert, cmUpdate, cmClearBuffer}) {
    h_.Terminal().ClearShown();
    // Get Direct asks for a position first, so it needs an answer before it gets as far as the
    // refusal.
    if (command == cmGetDirect) {
      h_.Terminal().PushText("1");
      h_.Terminal().PushKey(text::kKeyEnter);
    }
    h_.Command(command);
    // Clear Buffer is run only to show that it copes with the released buffer; no message is
    // expected of it here.
    if (command != cmClearBuffer) {
      EXPECT_TRUE(h_.Terminal().Showed("Error    : File not open")) << command;
    }
  }
  h_.Terminal().ClearShown();
  // The interrupt number is back at its default, so the second attempt succeeds and only now do
  // the record commands go off.
  h_.Command(cmCloseFile);
  EXPECT_TRUE(h_.Terminal().Showed("File close successful."));
  EXPECT_FALSE(app.File.IsOpen());
  EXPECT_FALSE(ui::View::CommandEnabled(cmGetNext));
}

// A record another process holds with a no-wait lock: the read with the
// same lock is retried automatically, then reported as in use.
TEST_F(RecordCommandsTest, RecordLockedByAnotherProcess) {
  path_ = MakeTestFile(h_.Directory(), "shared.dat", 1, 2);
  // One pipe tells the parent that the lock is held, the other tells the child that it may end.
  int to_parent[2], to_child[2];
  ASSERT_EQ(pipe(to_parent), 0);
  ASSERT_EQ(pipe(to_child), 0);
  // Forked before the application starts, so the child has no copy of a running one; the file
  // exists already and both processes open it by path.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    record::KeyedFile f(path_, nullptr);
    f.Open(0, "");
    f.GetRecord(12, 200);  // first record, single no-wait lock
    const char answer = f.Status() == 0 ? 'L' : 'F';
    (void)!write(to_parent[1], &answer, 1);
    // The child waits here with the file open, which keeps the record locked until the parent has
    // finished its reads.
    char done;
    (void)!read(to_child[0], &done, 1);
    // Ends without running destructors or exit handlers, so the child does not tear down the
    // fixture it shares a copy of with the parent.
    std::_Exit(0);
  }
  char answer = 0;
  // Blocks until the child has tried the lock; starting earlier could let the parent read the
  // record first.
  ASSERT_EQ(read(to_parent[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'L');
  UtilityApp& app = h_.Start({path_});
  // Keeps the automatic retries short, since the lock is held for as long as they last.
  app.Policy.SetRetryDelay(1);  // milliseconds between the automatic retries
  h_.Command(cmSingleNowaitLocks);
  h_.Terminal().ClearShown();
  h_.Command(cmGetFirst);
  EXPECT_TRUE(h_.Terminal().Showed("Error    : Record in use")) << h_.Terminal().Shown().back();
  EXPECT_TRUE(h_.Terminal().Showed("Trys     : 1"));
  EXPECT_FALSE(app.PositionValid);
  // Without a lock the record can be read.
  h_.Command(cmNoLocks);
  h_.Command(cmGetFirst);
  EXPECT_EQ(DataText(app), "R000");
  // Sent only after both reads, so the read without a lock succeeded while the child still held
  // the record.
  const char done = 'x';
  (void)!write(to_child[1], &done, 1);
  int status = 0;
  // Collects the child, so that it does not remain as a zombie process.
  waitpid(child, &status, 0);
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) close(fd);
}

TEST_F(RecordCommandsTest, ExitWithAFileOpenClosesIt) {
  StartWith(1, 1);
  h_.Terminal().ClearShown();
  // Stopping the application is what closes the file here; no close command has been given.
  h_.Stop();
  EXPECT_TRUE(h_.Terminal().Showed("File close successful."));
}

TEST_F(RecordCommandsTest, ClosedTerminalEndsTheProgramCleanly) {
  UtilityApp& app = StartWith(1, 1);
  h_.Terminal().Close();
  app.Run();  // returns: the input has ended
  // Run only ends the input loop; the file stays open until Stop closes it.
  EXPECT_TRUE(app.File.IsOpen());
  h_.Terminal().ClearShown();
  h_.Stop();  // the file is still closed, its message shown and dismissed at once
  EXPECT_TRUE(h_.Terminal().Showed("File close successful."));
}

// Unloading stops the engine for the rest of the process: the test runs
// in a child.
TEST_F(RecordCommandsTest, UnloadDisablesEverythingThatNeedsTheRecordManager) {
  // The child's own test failures would not reach the parent, so the results are gathered in ok
  // and passed on through the exit code and the text on stderr; both must match. The manager
  // commands must all be off and the listed others still on. Status 20 is the one a close gets
  // when no manager answers.
  EXPECT_EXIT(
      {
        UtilityApp& app = StartWith(1, 1);
        h_.Command(cmBeginTransaction);
        h_.Command(cmUnloadManager);
        bool ok = h_.Terminal().Showed("File close successful.") &&
                  h_.Terminal().Showed("Record manager has been removed!") && !app.File.IsOpen() &&
                  app.IndicatorWindow == nullptr;
        for (uint16_t c = kManagerCommands.first; c <= kManagerCommands.last; ++c)
          ok = ok && !ui::View::CommandEnabled(c);
        for (uint16_t c :
             std::initializer_list<uint16_t>{1, 25, 26, 204, 205, 206, 210, 214, 216, 217, 1000, 1005, 1029})
          ok = ok && ui::View::CommandEnabled(c);
        // Opening now is refused by the record manager.
        OpenNamedFile(app, path_, 0, "");
        ok = ok && !app.File.IsOpen() && app.File.Status() == 20;
        std::fprintf(stderr, ok ? "unload ok\n" : "unload failed\n");
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "unload ok");
}

TEST_F(RecordCommandsTest, VersionDialog) {
  StartWith(1, 1);
  h_.Command(cmManagerVersion);
  EXPECT_TRUE(h_.Terminal().Showed(" Record Manager Version "));
  EXPECT_TRUE(h_.Terminal().Showed("Version "));
  // Either text will do, since which one appears depends on the record manager in use.
  EXPECT_TRUE(h_.Terminal().Showed("Single User Version") || h_.Terminal().Showed("Network Version"));
}

TEST_F(RecordCommandsTest, ChangeInterrupt) {
  h_.Start();
  // A start value that differs from both inputs, so that a refused entry and an accepted one can
  // be told apart.
  InterruptNumber = 5;
  h_.Terminal().PushText("300");
  h_.Terminal().PushKey(text::kKeyEnter);  // refused; the Escs that follow close the message and cancel
  h_.Command(cmChangeInterrupt);
  EXPECT_TRUE(h_.Terminal().Showed("Interrupt must be from 0 to 255."));
  EXPECT_EQ(InterruptNumber, 5);

  // The dollar marks hex: 7 * 16 + 11 = 123, which is within 0 to 255 and is reported in decimal.
  h_.Terminal().PushText("$7B");
  h_.Terminal().PushKey(text::kKeyEnter);
  h_.Command(cmChangeInterrupt);
  EXPECT_EQ(InterruptNumber, 123);
  EXPECT_TRUE(h_.Terminal().Showed("Interrupt reset to 123"));
}

}  // namespace
}  // namespace moldar::app
