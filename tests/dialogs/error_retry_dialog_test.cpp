// The error dialog on a headless terminal: its layout and its answers.
#include "dialogs/error_retry_dialog.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/term/headless_terminal.h"
#include "platform/text/pc_keys.h"
#include "platform/text/utf8.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "record/error_policy.h"
#include "record/keyed_file.h"
#include "record/sound.h"
#include "record_manager.h"
#include "support/headless_screen.h"
#include "support/scratch_directory.h"
#include "support/small_disk.h"

namespace moldar::dialogs {
namespace {

using record::ErrorPolicy;
using record::ErrorRetryText;
using record::KeyedFile;
using record::kMaxDetailLength;
using record::kPromptGiveUp;
using record::kPromptTryAgain;
using record::MakeErrorRetryText;
using record::SetBellHandler;
using record::StoreU32;
using test_support::ScratchDirectory;
using ui::testing::Cells;

// Makes a file of one 4-byte integer key at `path` and opens it in `f`.
void CreateAndOpen(KeyedFile& f, const std::string& path, ErrorPolicy* policy, uint16_t record_length,
                   uint16_t page_size) {
  f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER, 0);
  f.Create(0, record_length, page_size, 0, 0);
  ASSERT_EQ(f.Status(), 0);
  f.Init(path, policy);
  f.Open(RM_MODE_NORMAL, "");
  ASSERT_EQ(f.Status(), 0);
}

class ErrorRetryDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBellHandler([this] { ++bells_; });
    app_.Init();
  }
  void TearDown() override { SetBellHandler(nullptr); }

  int bells_ = 0;
  term::HeadlessTerminal terminal_{80, 25};
  ui::Application app_{terminal_};
};

TEST_F(ErrorRetryDialogTest, LayoutCentredOnTheDesktop) {
  const ErrorRetryText text = MakeErrorRetryText(84, "Record in use", "Read next record", "DATA.DAT", 0);
  ui::Dialog* dialog = app_.InsertWindow(BuildErrorRetryDialog(text));
  ASSERT_NE(dialog, nullptr);
  app_.Flush();
  const ui::Rect d = app_.GetDesktop()->GetBounds();
  const int top = d.a.y + (d.Height() - 8) / 2;
  EXPECT_EQ(dialog->GetBounds().Width(), 80);
  EXPECT_EQ(dialog->GetBounds().Height(), 8);
  EXPECT_EQ(dialog->Origin().y, top - d.a.y);
  EXPECT_NE(terminal_.RowText(top).find(" DATA.DAT - Record Manager Error # 84 "), std::string::npos)
      << terminal_.RowText(top);
  EXPECT_EQ(Cells(terminal_, 2, top + 1, 28), "Operation: Read next record ");
  EXPECT_EQ(Cells(terminal_, 2, top + 2, 25), "Error    : Record in use ");
  EXPECT_EQ(Cells(terminal_, 2, top + 3, 13), "Trys     : 1 ");
  const std::string buttons = Cells(terminal_, 0, top + 5, 80);  // one byte per cell here
  const size_t again = buttons.find("Try Again");
  const size_t cancel = buttons.find("Cancel");
  ASSERT_NE(again, std::string::npos) << buttons;
  ASSERT_NE(cancel, std::string::npos) << buttons;
  EXPECT_GE(again, 23u);
  EXPECT_LE(again + 9, 36u);  // the last column holds the shadow
  EXPECT_GE(cancel, 43u);
  EXPECT_LE(cancel + 6, 56u);
  std::unique_ptr<ui::View> done = app_.GetDesktop()->Remove(dialog);
}

TEST_F(ErrorRetryDialogTest, AnswersAndTheTriesCount) {
  ErrorRetryDialog dialog(&app_);
  struct Step {
    uint16_t key;
    char32_t text;
    uint8_t answer;
    uint16_t tries;
  } steps[] = {
      {text::kKeyEnter, U'\r', kPromptTryAgain, 1},  // Enter: the default button
      {0x1E61, U'a', kPromptTryAgain, 2},            // its hot key
      {text::kKeyEsc, 0, kPromptGiveUp, 0},
      {text::kKeyEnter, U'\r', kPromptTryAgain, 1},
      {0x2E63, U'c', kPromptGiveUp, 0},  // Cancel's hot key
  };
  int n = 0;
  for (const Step& s : steps) {
    terminal_.PushKey(s.key, 0, s.text);
    EXPECT_EQ(dialog.Run(2, "I/O error", 6, "Read next record", "F.DAT"), s.answer) << n;
    EXPECT_EQ(dialog.Tries(), s.tries) << n;
    ++n;
  }
  EXPECT_EQ(bells_, n);
  EXPECT_EQ(app_.GetDesktop()->Children().size(), 1u);  // only the background: every dialog is gone
}

// A walk past the last record, as the application runs it: end of file is
// an error, the dialog names the operation, and Cancel gives up.
TEST_F(ErrorRetryDialogTest, EndOfFileDuringAWalk) {
  const std::string path = ScratchDirectory() + "/walk.dat";
  ErrorRetryDialog dialog(&app_);
  ErrorPolicy policy(&dialog);
  policy.AddErrorStatuses({9});
  KeyedFile f(path, &policy);
  CreateAndOpen(f, path, &policy, 8, 512);
  if (HasFatalFailure()) return;
  StoreU32(f.DataBuffer(), 5);
  f.Insert();
  ASSERT_EQ(f.Status(), 0);
  f.GetRecord(RM_OP_GET_FIRST, 0);
  ASSERT_EQ(f.Status(), 0);
  terminal_.PushKey(text::kKeyEnter, 0, U'\r');  // try again: end of file once more
  terminal_.PushKey(text::kKeyEsc);
  f.GetRecord(RM_OP_GET_NEXT, 0);
  EXPECT_EQ(f.Status(), 9);
  EXPECT_EQ(bells_, 2);
  EXPECT_EQ(dialog.Tries(), 0);
  f.Close();
}

// Shows the dialog as Ask would, keeps its rows, and cancels.
class ScreenKeepingDialog : public ErrorRetryDialog {
 public:
  ScreenKeepingDialog(ui::Application& app, term::HeadlessTerminal& terminal)
      : ErrorRetryDialog(&app), app_(app), terminal_(terminal) {}
  std::vector<std::string> rows;

 protected:
  Answer Ask(const ErrorRetryText& text) override {
    ui::Dialog* dialog = app_.InsertWindow(BuildErrorRetryDialog(text));
    app_.Flush();
    rows.clear();
    for (int y = 0; y < 25; ++y) rows.push_back(terminal_.RowText(y));
    std::unique_ptr<ui::View> done = app_.GetDesktop()->Remove(dialog);
    return Answer::kCancel;
  }

 private:
  ui::Application& app_;
  term::HeadlessTerminal& terminal_;
};

// A file on a real small file system that fills up: the dialog for status
// 18 says beneath the three lines what failed, as the engine saw it.
TEST_F(ErrorRetryDialogTest, FullDiskShowsWhatFailedOnTheDetailLine) {
  test_support::SmallDisk disk(ScratchDirectory() + "/small", "1m");
  MOLDAR_SKIP_UNLESS_MOUNTED(disk);
  const std::string small = disk.Path();
  ScreenKeepingDialog dialog(app_, terminal_);
  ErrorPolicy policy(&dialog);
  const std::string path = small + "/full.dat";
  std::vector<std::string> insert_rows;
  {
    KeyedFile f(path, &policy);
    CreateAndOpen(f, path, &policy, 2000, 4096);
    if (HasFatalFailure()) return;
    for (uint32_t id = 1; id < 2000 && f.Status() == 0; ++id) {
      std::memset(f.DataBuffer(), 'r', 2000);
      StoreU32(f.DataBuffer(), id);
      f.SetDataLength(2000);
      f.Insert();
    }
    EXPECT_EQ(f.Status(), 18);
    // The insert's dialog; Close may show its own 18 after it, while pages
    // the disk has no room for wait in the journal.
    insert_rows = dialog.rows;
    f.Close();
  }
  disk.Unmount();
  ASSERT_FALSE(insert_rows.empty()) << "no dialog was shown";
  const ui::Rect d = app_.GetDesktop()->GetBounds();
  const int top = d.a.y + (d.Height() - 8) / 2;
  // The title carries the file's long path, cut to the frame.
  EXPECT_NE(insert_rows[top + 1].find("Operation: Insert"), std::string::npos) << insert_rows[top + 1];
  EXPECT_NE(insert_rows[top + 2].find("Error    : Disk full "), std::string::npos) << insert_rows[top + 2];
  EXPECT_NE(insert_rows[top + 3].find("Trys     : 1 "), std::string::npos) << insert_rows[top + 3];
  const std::string& detail = insert_rows[top + 4];
  EXPECT_NE(detail.find(" Detail   : disk full while "), std::string::npos) << detail;
  EXPECT_TRUE(detail.find(" the journal ") != std::string::npos ||
              detail.find(" the record file ") != std::string::npos)
      << detail;
}

// A status the program raises itself, or one with nothing failing beneath
// it, keeps the three lines alone.
TEST_F(ErrorRetryDialogTest, NoDetailLineWithoutADetail) {
  const ErrorRetryText text = MakeErrorRetryText(5, "Duplicate keys not allowed", "Insert", "DATA.DAT", 0);
  EXPECT_EQ(text.body.find("Detail"), std::string::npos);
  const ErrorRetryText long_detail =
      MakeErrorRetryText(18, "Disk full", "Insert", "DATA.DAT", 0, std::string(100, 'x'));
  EXPECT_EQ(long_detail.body.substr(long_detail.body.rfind('\r') + 1),
            "Detail   : " + std::string(kMaxDetailLength, 'x'));
}

TEST(ErrorRetryDialogWithoutProgram, GivesUpAtOnce) {
  SetBellHandler([] {});
  ErrorRetryDialog dialog;
  ASSERT_EQ(ui::Program::Current(), nullptr);
  EXPECT_EQ(dialog.Run(2, "I/O error", 6, "Read next record", "F"), kPromptGiveUp);
  EXPECT_EQ(dialog.Tries(), 0);
  SetBellHandler(nullptr);
}

}  // namespace
}  // namespace moldar::dialogs
