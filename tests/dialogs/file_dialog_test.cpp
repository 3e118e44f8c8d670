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

std::vector<std::string> Names(const SearchListBox& list) {
  std::vector<std::string> out;
  for (size_t i = 0; i < list.List().Count(); ++i) out.push_back(list.List().At(i).name);
  return out;
}

class FileDialogTest : public ::testing::Test {
 protected:
  FileDialogTest() : app(t) {
    root = ScratchDirectory();
    MakeDirectory(root + "/sub/deeper");
    MakeDirectory(root + "/empty");
    WriteFile(root + "/data.dat", 3);
    WriteFile(root + "/notes.txt", 3);
    WriteFile(root + "/sub/inner.dat", 3);
  }

  FileDialog* Make(const std::string& wildcard) {
    dialog = std::make_unique<FileDialog>(wildcard, "New File", "File~n~ame", kFileNameHistory);
    return dialog.get();
  }
  uint16_t Run() {
    const uint16_t r = app.GetDesktop()->ExecView(dialog.get());
    EXPECT_TRUE(t.ScriptDone()) << "the dialog ended before the script did";
    return r;
  }
  // Screen position of a list's row.
  term::Point Row(const SearchListBox& list, int row) {
    // The dialog is centred when it runs; work out where.
    const ui::Point size = dialog->Size();
    const ui::Point origin{(80 - size.x) / 2, (25 - size.y) / 2};
    const ui::Point at = list.Origin();
    return {origin.x + at.x + 2, origin.y + at.y + row};
  }

  ScriptedTerminal t;
  DialogApp app;
  std::string root;
  std::unique_ptr<FileDialog> dialog;
};

TEST_F(FileDialogTest, PatternRefreshesTheListsAndLaterNamesTakeItsExtension) {
  FileDialog* d = Make(root + "/*.*");
  EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"data.dat", "notes.txt"}));
  t.Type("*.DAT");
  t.Enter();
  t.Then([&] {
    EXPECT_EQ(d->Wildcard(), "*.DAT");
    EXPECT_EQ(d->DirectoryPath(), root + "/");
    EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"data.dat"}));
    EXPECT_TRUE(d->FileList()->GetState(ui::StateFlag::kSelected));
  });
  t.Then([&] { d->NameLine()->Select(); });
  t.Type("newfile");
  t.Enter();
  EXPECT_EQ(Run(), cmOpenChosen);
  EXPECT_EQ(d->GetFileName(), root + "/newfile.DAT");
}

TEST_F(FileDialogTest, MovingIntoAndOutOfDirectories) {
  FileDialog* d = Make(root + "/*.*");
  t.Type("sub");
  t.Enter();
  t.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root + "/sub/");
    EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"inner.dat"}));
    EXPECT_EQ(Names(*d->DirectoryList()), (std::vector<std::string>{"..", "deeper", "/"}));
    const std::string shown = DirectoryPathView::LineText(root + "/sub/", d->PathView()->Size().x);
    EXPECT_NE(t.ScreenText().find(shown), std::string::npos) << shown;
  });
  t.Then([&] { d->NameLine()->Select(); });
  t.Type("..");
  t.Enter();
  t.Then([&] { EXPECT_EQ(d->DirectoryPath(), root + "/"); });
  // Into an empty directory: the name line then shows the parent entry, so
  // a second Enter goes back up.
  t.Then([&] { d->NameLine()->Select(); });
  t.Type("empty/");
  t.Enter();
  t.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root + "/empty/");
    EXPECT_EQ(d->NameLine()->Text(), "../*.*");
  });
  t.Enter();
  t.Then([&] { EXPECT_EQ(d->DirectoryPath(), root + "/"); });
  t.Esc();
  const std::string before = CurrentDirectoryNow();
  EXPECT_EQ(Run(), ui::cmCancel);
  EXPECT_EQ(CurrentDirectoryNow(), before);
}

TEST_F(FileDialogTest, InvalidNamesAndDirectoriesKeepTheDialogOpen) {
  FileDialog* d = Make(root + "/*.*");
  t.Type("a+b.dat");
  t.Enter();
  t.ExpectScreen("Invalid file name.");
  t.Enter();
  t.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root + "/");
    // The refused name is selected, so typing replaces it.
    EXPECT_EQ(d->NameLine()->SelStart(), 0);
    EXPECT_EQ(d->NameLine()->SelEnd(), d->NameLine()->Length());
  });
  t.Type(root + "/missing/*.dat");
  t.Enter();
  t.ExpectScreen("Invalid drive or directory.");
  t.Enter();
  t.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root + "/");
    EXPECT_EQ(d->Wildcard(), "*.*");
    EXPECT_TRUE(d->NameLine()->GetState(ui::StateFlag::kSelected));
  });
  // A name too long for the record manager is refused, not cut.
  t.Then([&] { d->NameLine()->SetText(root + "/" + std::string(kMaxPathLength, 'n')); });
  t.Enter();
  t.ExpectScreen("Invalid file name.");
  t.Enter();
  // A plus sign in the extension is accepted.
  t.Key(term::PcCtrlKey(U'y').code);  // clears the line
  t.Type("x.b+c");
  t.Enter();
  EXPECT_EQ(Run(), cmOpenChosen);
  EXPECT_EQ(d->GetFileName(), root + "/x.b+c");
}

TEST_F(FileDialogTest, CancelSkipsTheCheck) {
  FileDialog* d = Make(root + "/*.*");
  t.Type("a+b");
  t.Esc();
  EXPECT_EQ(Run(), ui::cmCancel);
  EXPECT_EQ(d->NameLine()->Text(), "a+b");
}

TEST_F(FileDialogTest, DoubleClicksOpenDirectoriesAndAcceptFiles) {
  FileDialog* d = Make(root + "/*.*");
  // Directory list: "..", "empty", "sub", "/".
  t.DoubleClick(Row(*d->DirectoryList(), 2));
  t.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), root + "/sub/");
    EXPECT_EQ(Names(*d->FileList()), (std::vector<std::string>{"inner.dat"}));
  });
  t.DoubleClick(Row(*d->FileList(), 0));
  EXPECT_EQ(Run(), ui::cmOK);
  EXPECT_EQ(d->GetFileName(), root + "/sub/inner.dat");
}

TEST_F(FileDialogTest, RootEntryLeadsToTheRoot) {
  FileDialog* d = Make(root + "/*.dat");
  t.Tab();
  t.Tab();
  t.Key(ui::kKeyCtrlPgDn);
  t.Enter();
  t.Then([&] {
    EXPECT_EQ(d->DirectoryPath(), "/");
    EXPECT_EQ(d->Wildcard(), "*.dat");
  });
  t.Esc();
  Run();
}

class OpenCommandTest : public FileDialogTest {};

TEST_F(OpenCommandTest, ReturnsNameModeAndOwnerAndMasksTheOwner) {
  ScopedCurrentDirectory cd(root);
  t.Then([&] {
    EXPECT_NE(t.ScreenText().find("Open File"), std::string::npos);
    EXPECT_NE(t.ScreenText().find("*.DAT"), std::string::npos);
    EXPECT_NE(t.ScreenText().find("data.dat"), std::string::npos);
    EXPECT_EQ(t.ScreenText().find("notes.txt"), std::string::npos);
    for (const char* mode : {"Normal", "Accelerated", "Read Only", "Verify", "Exclusive"})
      EXPECT_NE(t.ScreenText().find(mode), std::string::npos) << mode;
  });
  t.Key(term::PcAltKey(U'w').code, term::PcAltKey(U'w').shift);
  t.Type("secret");
  t.ExpectScreen("******");
  t.Then([&] { EXPECT_EQ(t.ScreenText().find("secret"), std::string::npos); });
  t.Key(term::PcAltKey(U'm').code, term::PcAltKey(U'm').shift);
  t.Key(ui::kKeyDown);
  t.Key(ui::kKeyDown);  // "Read Only"
  t.Key(term::PcAltKey(U'n').code, term::PcAltKey(U'n').shift);
  t.Type("data");
  t.Enter();
  const auto choice = OpenFileCommand(app, "DAT");
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->name, CurrentDirectoryNow() + "/data.DAT");
  EXPECT_EQ(choice->openMode, -2);
  EXPECT_EQ(choice->owner, "secret");
  EXPECT_EQ(CurrentDirectoryNow(), std::filesystem::path(root).string());
}

TEST_F(OpenCommandTest, CancelGivesNothing) {
  ScopedCurrentDirectory cd(root);
  t.Esc();
  EXPECT_FALSE(OpenFileCommand(app, "*").has_value());
}

TEST_F(OpenCommandTest, SourceAndTargetChoices) {
  ScopedCurrentDirectory cd(root);
  t.ExpectScreen("Record File to Save");
  t.Type("data.dat");
  t.Key(term::PcAltKey(U'w').code, term::PcAltKey(U'w').shift);
  t.Type(" own ");
  t.Enter();
  t.ExpectScreen("DOS Output File");
  t.Type("out.txt");
  t.Enter();
  const auto source = ChooseSourceFile(app, "Record File to Save");
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(source->name, CurrentDirectoryNow() + "/data.dat");
  EXPECT_EQ(source->owner, "own");
  const auto target = ChooseTargetFile(app, "DOS Output File");
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(*target, CurrentDirectoryNow() + "/out.txt");
}

}  // namespace
}  // namespace moldar::dialogs
