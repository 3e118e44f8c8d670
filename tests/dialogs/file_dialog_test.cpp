// The file dialogs' validity check, moving through directories, and the
// file choices of the commands, run modally over scripted input.
#include "dialogs/file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "dialog_test_support.h"
#include "dialogs/directory_list_box.h"
#include "dialogs/directory_path_view.h"
#include "dialogs/file_choice.h"
#include "dialogs/file_list_box.h"
#include "dialogs/file_name_line.h"
#include "dialogs/file_paths.h"
#include "dialogs/open_file_dialog.h"
#include "platform/ui/desktop.h"
#include "platform/ui/input_line.h"
#include "platform/ui/keys.h"

namespace moldar::dialogs {
namespace {

using testing::CurrentDirectoryNow;
using testing::DialogApp;
using testing::MakeDirectory;
using testing::ScopedCurrentDirectory;
using testing::ScratchDirectory;
using testing::ScriptedTerminal;
using testing::WriteFile;

// Returns the stored names, so a directory appears as "sub" and not as the "sub/" that the list
// shows on screen.
std::vector<std::string> Names(const SearchListBox& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.List().Count(); ++i) out.push_back(list.List().At(i).name);
  return out;
}

// Tests queue their keys, clicks and checks on t_ first, and nothing of that plays until Run
// executes the dialog modally. A check that must see the dialog halfway through therefore belongs
// in a Then step, while code placed before Run sees the state the constructor left.
class FileDialogTest : public ::testing::Test {
 protected:
  FileDialogTest() : app_(t_) {
    root_ = ScratchDirectory();
    MakeDirectory(root_ + "/sub/deeper");
    MakeDirectory(root_ + "/empty");
    WriteFile(root_ + "/data.dat", 3);
    WriteFile(root_ + "/notes.txt", 3);
    WriteFile(root_ + "/sub/inner.dat", 3);
  }

  // The lists are already filled when this returns, so they can be checked without running the
  // dialog. The fixture owns the dialog, and a second call destroys the first one.
  FileDialog* Make(const std::string& wildcard) {
    dialog_ = std::make_unique<FileDialog>(wildcard, "New File", "File~n~ame", kFileNameHistory);
    return dialog_.get();
  }
  // Blocks until the script closes the dialog. Without the ScriptDone check, a dialog that closed
  // early would leave later Then steps unplayed, and their expectations would be skipped without a
  // failure.
  uint16_t Run() {
    const uint16_t r = app_.GetDesktop()->ExecView(dialog_.get());
    EXPECT_TRUE(t_.ScriptDone()) << "the dialog ended before the script did";
    return r;
  }
  // Screen position of a list's row.
  term::Point Row(const SearchListBox& list, int row) {
    // The dialog is centred when it runs; work out where.
    const ui::Point size = dialog_->Size();
    // Clicks are queued before the dialog runs, so its final position has to be computed here. A
    // dialog of 60 x 19, for example, would start at column 10, row 3.
    const ui::Point origin{(80 - size.x) / 2, (25 - size.y) / 2};
    const ui::Point at = list.Origin();
    return {origin.x + at.x + 2, origin.y + at.y + row};
  }

  // The order of declaration matters: members are destroyed in reverse, so the dialog goes before
  // the application, and the application before the terminal it was given by reference.
  ScriptedTerminal t_;
  DialogApp app_;
  std::string root_;
  std::unique_ptr<FileDialog> dialog_;
};

// The pattern matches "data.dat" in spite of its capitals, but keeps its spelling as typed. That
// is why "newfile", which has no extension, comes back as "newfile.DAT".
TEST_F(FileDialogTest, PatternRefreshesTheListsAndLaterNamesTakeItsExtension) {
  FileDialog* d = Make(root_ + "/*.*");
  EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"data.dat", "notes.txt"}));
  t_.Type("*.DAT");
  t_.Enter();
  t_.Then([&] {
    EXPECT_EQ(d->Wildcard(), "*.DAT");
    EXPECT_EQ(d->DirectoryPath(), root_ + "/");
    EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"data.dat"}));
    EXPECT_TRUE(d->FileList()->GetState(ui::StateFlag::kSelected));
  });
  // The accepted pattern moved the focus to the file list, where typed letters would search for a
  // name instead of entering one.
  t_.Then([&] { d->NameLine()->Select(); });
  t_.Type("newfile");
  t_.Enter();
  EXPECT_EQ(Run(), cmOpenChosen);
  EXPECT_EQ(d->GetFileName(), root_ + "/newfile.DAT");
}

// A name that turns out to be a directory, with or without a closing slash, makes the dialog move
// there and stay open.
TEST_F(FileDialogTest, MovingIntoAndOutOfDirectories) {
  FileDialog* d = Make(root_ + "/*.*");
  t_.Type("sub");
  t_.Enter();
  t_.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root_ + "/sub/");
    EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"inner.dat"}));
    EXPECT_EQ(Names(*d->DirectoryList()), (std::vector<std::string>{"..", "deeper", "/"}));
    // The path view shortens a long path to its width, and the scratch path can be long, so the
    // expected text is built with the view's own function.
    const std::string shown = DirectoryPathView::LineText(root_ + "/sub/", d->PathView()->Size().x);
    EXPECT_NE(t_.ScreenText().find(shown), std::string::npos) << shown;
  });
  t_.Then([&] { d->NameLine()->Select(); });
  t_.Type("..");
  t_.Enter();
  t_.Then([&] { EXPECT_EQ(d->DirectoryPath(), root_ + "/"); });
  // Into an empty directory: the name line then shows the parent entry, so
  // a second Enter goes back up.
  t_.Then([&] { d->NameLine()->Select(); });
  t_.Type("empty/");
  t_.Enter();
  t_.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root_ + "/empty/");
    EXPECT_EQ(d->NameLine()->Text(), "../*.*");
  });
  t_.Enter();
  t_.Then([&] { EXPECT_EQ(d->DirectoryPath(), root_ + "/"); });
  t_.Esc();
  // Read before the script plays. The moves above change the dialog's directory, and this pair of
  // lines shows that they leave the process's own current directory alone.
  const std::string before = CurrentDirectoryNow();
  EXPECT_EQ(Run(), ui::cmCancel);
  EXPECT_EQ(CurrentDirectoryNow(), before);
}

// Each refusal opens a message box over the dialog. The Enter after ExpectScreen closes that box,
// and the next step is back in the dialog.
TEST_F(FileDialogTest, InvalidNamesAndDirectoriesKeepTheDialogOpen) {
  FileDialog* d = Make(root_ + "/*.*");
  t_.Then([&] { d->NameLine()->SetText(std::string(kMaxPathLength + 1, 'n')); });
  t_.Enter();
  t_.ExpectScreen("Invalid file name.");
  t_.Enter();
  t_.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root_ + "/");
    // The refused name is selected, so typing replaces it.
    EXPECT_EQ(d->NameLine()->SelStart(), 0);
    EXPECT_EQ(d->NameLine()->SelEnd(), d->NameLine()->Length());
  });
  t_.Type(root_ + "/missing/*.dat");
  t_.Enter();
  t_.ExpectScreen("Invalid drive or directory.");
  t_.Enter();
  // A refused entry leaves nothing behind: although "*.dat" was part of the typed text, the old
  // directory and the old wildcard both stay.
  t_.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root_ + "/");
    EXPECT_EQ(d->Wildcard(), "*.*");
    EXPECT_TRUE(d->NameLine()->GetState(ui::StateFlag::kSelected));
  });
  // A name too long for the record manager is refused, not cut.
  t_.Then([&] { d->NameLine()->SetText(root_ + "/" + std::string(kMaxPathLength, 'n')); });
  // The name part has kMaxPathLength characters by itself, so the directory in front of it takes
  // the whole over the limit.
  t_.Enter();
  t_.ExpectScreen("Invalid file name.");
  t_.Enter();
  // A plus sign in the extension is accepted.
  t_.Key(text::PcCtrlKey(U'y').code);  // clears the line
  t_.Type("x.b+c");
  t_.Enter();
  EXPECT_EQ(Run(), cmOpenChosen);
  EXPECT_EQ(d->GetFileName(), root_ + "/x.b+c");
}

TEST_F(FileDialogTest, CancelSkipsTheCheck) {
  FileDialog* d = Make(root_ + "/*.*");
  t_.Type("a+b");
  t_.Esc();
  EXPECT_EQ(Run(), ui::cmCancel);
  // The text stays as typed, with no directory put in front of it, because cancelling does not go
  // through the check that expands names.
  EXPECT_EQ(d->NameLine()->Text(), "a+b");
}

TEST_F(FileDialogTest, DoubleClicksOpenDirectoriesAndAcceptFiles) {
  FileDialog* d = Make(root_ + "/*.*");
  // Directory list: "..", "empty", "sub", "/".
  t_.DoubleClick(Row(*d->DirectoryList(), 2));
  t_.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root_ + "/sub/");
    EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"inner.dat"}));
  });
  // The position is worked out when the step is queued, before the move into "sub". That works
  // because it depends on the layout and not on what the list holds.
  t_.DoubleClick(Row(*d->FileList(), 0));
  // A double click on a file ends with cmOK, whereas Enter in the name line ends with
  // cmOpenChosen, so a caller has to take both as acceptance.
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(d->GetFileName(), root_ + "/sub/inner.dat");
}

TEST_F(FileDialogTest, RootEntryLeadsToTheRoot) {
  FileDialog* d = Make(root_ + "/*.dat");
  t_.Tab();
  t_.Tab();
  // Two Tabs lead from the name line past the file list to the directory list, whose last entry is
  // "/".
  t_.Key(ui::kKeyCtrlPgDn);
  t_.Enter();
  t_.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), "/");
    EXPECT_EQ(d->Wildcard(), "*.dat");
  });
  t_.Esc();
  Run();
}

// The commands create their own dialogs, so dialog_ stays null here and Run and Row cannot be
// used. The script plays inside the call to the command instead.
class OpenCommandTest : public FileDialogTest {};

TEST_F(OpenCommandTest, ReturnsNameModeAndOwnerAndMasksTheOwner) {
  // The command is given an extension but no directory, so the current directory decides what it
  // lists.
  ScopedCurrentDirectory cd(root_);
  t_.Then([&] {
    EXPECT_NE(t_.ScreenText().find("Open File"), std::string::npos);
    EXPECT_NE(t_.ScreenText().find("*.DAT"), std::string::npos);
    EXPECT_NE(t_.ScreenText().find("data.dat"), std::string::npos);
    EXPECT_EQ(t_.ScreenText().find("notes.txt"), std::string::npos);
    for (const char* mode : {"Normal", "Accelerated", "Read Only", "Verify", "Exclusive"})
      EXPECT_NE(t_.ScreenText().find(mode), std::string::npos) << mode;
  });
  t_.Key(text::PcAltKey(U'w').code, text::PcAltKey(U'w').shift);
  t_.Type("secret");
  t_.ExpectScreen("******");
  t_.Then([&] { EXPECT_EQ(t_.ScreenText().find("secret"), std::string::npos); });
  t_.Key(text::PcAltKey(U'm').code, text::PcAltKey(U'm').shift);
  t_.Key(ui::kKeyDown);
  t_.Key(ui::kKeyDown);  // "Read Only"
  t_.Key(text::PcAltKey(U'n').code, text::PcAltKey(U'n').shift);
  t_.Type("data");
  t_.Enter();
  const auto choice = OpenFileCommand(app_, "DAT");
  ASSERT_TRUE(choice.has_value());
  // The listed data.dat, not a data.DAT that does not exist.
  EXPECT_EQ(choice->name, CurrentDirectoryNow() + "/data.dat");
  // Two steps down from "Normal" reach "Read Only", which is returned as -2.
  EXPECT_EQ(choice->open_mode, -2);
  EXPECT_EQ(choice->owner, "secret");
  EXPECT_EQ(CurrentDirectoryNow(), std::filesystem::path(root_).string());
}

TEST_F(OpenCommandTest, CancelGivesNothing) {
  ScopedCurrentDirectory cd(root_);
  t_.Esc();
  EXPECT_FALSE(OpenFileCommand(app_, "*").has_value());
}

// One script serves two commands. The first call uses it up to the Enter that closes its dialog,
// and the second goes on from the wait for "DOS Output File".
TEST_F(OpenCommandTest, SourceAndTargetChoices) {
  ScopedCurrentDirectory cd(root_);
  t_.ExpectScreen("Record File to Save");
  t_.Type("data.dat");
  t_.Key(text::PcAltKey(U'w').code, text::PcAltKey(U'w').shift);
  // The blanks around the owner name are dropped from the result.
  t_.Type(" own ");
  t_.Enter();
  t_.ExpectScreen("DOS Output File");
  t_.Type("out.txt");
  t_.Enter();
  const auto source = ChooseSourceFile(app_, "Record File to Save");
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->name, CurrentDirectoryNow() + "/data.dat");
  EXPECT_EQ(source->owner, "own");
  const auto target = ChooseTargetFile(app_, "DOS Output File");
  ASSERT_TRUE(target.has_value());
  // The target does not exist yet and is accepted all the same.
  EXPECT_EQ(*target, CurrentDirectoryNow() + "/out.txt");
}

}  // namespace
}  // namespace moldar::dialogs
