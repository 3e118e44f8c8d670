// The lists and panes of the file dialogs on real directory trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "dialog_test_support.h"
#include "dialogs/directory_list_box.h"
#include "dialogs/directory_path_view.h"
#include "dialogs/entry_info_pane.h"
#include "dialogs/file_dialog.h"
#include "dialogs/file_list_box.h"
#include "dialogs/file_name_line.h"
#include "dialogs/file_paths.h"
#include "platform/sys/dos_time.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keys.h"
#include "platform/ui/text.h"
#include "support/child_process.h"

namespace moldar::dialogs {
namespace {

using testing::DialogApp;
using testing::MakeDirectory;
using testing::ScratchDirectory;
using testing::ScriptedTerminal;
using testing::WriteFile;

// Collects the rows as the list displays them, so directories carry their closing slash here.
std::vector<std::string> Texts(SearchListBox& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Range(); ++i) out.push_back(list.GetText(i, 255));
  return out;
}

// The names mix upper and lower case to exercise the sorting, and two begin with a dot because
// such entries must not be listed. Every file holds 10 bytes, a size the drawing test looks for in
// the info pane.
class FileListsTest : public ::testing::Test {
 protected:
  FileListsTest() : app_(t_) {
    root_ = ScratchDirectory();
    MakeDirectory(root_ + "/beta");
    MakeDirectory(root_ + "/Alpha");
    MakeDirectory(root_ + "/.hidden");
    MakeDirectory(root_ + "/empty");
    for (const char* f : {"data.dat", "CUSTOMER.DAT", "cat.dat", "Cust.txt", "readme", ".secret"})
      WriteFile(root_ + "/" + f, 10);
  }

  // A file dialog on `wildcard`, inserted into the desktop without running.
  FileDialog* Open(const std::string& wildcard) {
    // Constructing the dialog reads the directory, so many tests inspect the lists without calling
    // Run. Opening another dialog destroys the previous one, and pointers taken from it must not
    // be used afterwards.
    dialog_ = std::make_unique<FileDialog>(wildcard, "Test", "File~n~ame", kFileNameHistory);
    return dialog_.get();
  }
  // Runs the dialog over the script and returns its result.
  uint16_t Run() {
    // The whole script has to be queued by now, since this returns when the dialog closes.
    const uint16_t r = app_.GetDesktop()->ExecView(dialog_.get());
    EXPECT_TRUE(t_.ScriptDone()) << "the dialog ended before the script did";
    return r;
  }
  ui::Point Global(const ui::View& v, int x, int y) const { return v.MakeGlobal({x, y}); }
  term::Point At(const ui::View& v, int x, int y) const {
    const ui::Point g = Global(v, x, y);
    return {g.x, g.y};
  }

  ScriptedTerminal t_;
  DialogApp app_;
  std::string root_;
  std::unique_ptr<FileDialog> dialog_;
};

TEST_F(FileListsTest, ListsAreSortedWithParentFirstAndRootEntryLast) {
  FileDialog* d = Open(root_ + "/*.*");
  // "Cust.txt" precedes "CUSTOMER.DAT" because the two first differ at the dot, which sorts before
  // "O".
  EXPECT_EQ(Texts(*d->FileList()),
            (std::vector<std::string>{"cat.dat", "Cust.txt", "CUSTOMER.DAT", "data.dat", "readme"}));
  EXPECT_EQ(Texts(*d->DirectoryList()), (std::vector<std::string>{"../", "Alpha/", "beta/", "empty/", "/"}));
  EXPECT_EQ(d->DirectoryPath(), root_ + "/");
  EXPECT_EQ(d->Wildcard(), "*.*");

  // The root has no parent entry.
  FileDialog* top = Open("/*");
  // What the real root directory holds varies between machines, so just the two ends of the list
  // are checked.
  const auto dirs = Texts(*top->DirectoryList());
  ASSERT_FALSE(dirs.empty());
  EXPECT_NE(dirs.front(), "../");
  EXPECT_EQ(dirs.back(), "/");
}

TEST_F(FileListsTest, PatternMatchesWithoutRegardToCase) {
  FileDialog* d = Open(root_ + "/*.DAT");
  EXPECT_EQ(Texts(*d->FileList()), (std::vector<std::string>{"cat.dat", "CUSTOMER.DAT", "data.dat"}));
  FileDialog* none = Open(root_ + "/*.xyz");
  EXPECT_EQ(none->FileList()->Range(), 0);
}

// A focused list announces its current entry, and the name line and the info pane both follow. For
// a file the line shows the full path, and for a directory the entry's name with the wildcard
// behind it.
TEST_F(FileListsTest, NameLineKeepsWildcardWhileSelectedThenFollowsTheLists) {
  FileDialog* d = Open(root_ + "/*.*");
  FileNameLine* line = d->NameLine();
  EXPECT_EQ(line->Text(), root_ + "/*.*");
  // The last announcement of a refill is the file list's first entry.
  EXPECT_EQ(d->InfoPane()->Entry().name, "cat.dat");

  t_.Tab();  // to the file list: it announces its focused entry
  t_.Then([&] {
    EXPECT_EQ(line->Text(), root_ + "/cat.dat");
    EXPECT_EQ(d->InfoPane()->Entry().name, "cat.dat");
  });
  t_.Key(ui::kKeyDown);
  t_.Then([&] { EXPECT_EQ(line->Text(), root_ + "/Cust.txt"); });
  t_.Tab();  // the directory list
  t_.Key(ui::kKeyDown);
  t_.Then([&] {
    EXPECT_EQ(line->Text(), "Alpha/*.*");
    EXPECT_EQ(d->InfoPane()->Entry().name, "Alpha");
  });
  t_.Key(ui::kKeyUp);
  t_.Then([&] { EXPECT_EQ(line->Text(), "../*.*"); });
  t_.Key(ui::kKeyCtrlPgDn);
  t_.Then([&] { EXPECT_EQ(line->Text(), "/*.*"); });
  t_.Esc();
  EXPECT_EQ(Run(), ui::cmCancel);
}

// SearchPos counts how many characters of the focused name the typed text has matched, and the
// cursor stands one column further right, after the row's leading blank. A character that matches
// nothing changes neither the focus nor the position.
TEST_F(FileListsTest, TypeAheadFocusesTheFirstMatchAndBackspaceStepsBack) {
  FileDialog* d = Open(root_ + "/*.*");
  FileListBox* files = d->FileList();
  auto focused = [&] { return files->FocusedEntry() ? files->FocusedEntry()->name : std::string("-"); };
  t_.Tab();
  t_.Type("CU");  // capitals count as typed with Shift
  t_.Then([&] {
    EXPECT_EQ(focused(), "Cust.txt");
    EXPECT_EQ(files->SearchPos(), 2);
    EXPECT_EQ(files->Cursor().x, 3);
    EXPECT_TRUE(ui::ShiftHeld(files->SearchShiftState()));
  });
  t_.Type("s");
  t_.Then([&] { EXPECT_EQ(focused(), "Cust.txt"); });
  // "custo" rules out "Cust.txt", which has a dot after the "t", so the focus moves on to the next
  // name.
  t_.Type("to");
  t_.Then([&] {
    EXPECT_EQ(focused(), "CUSTOMER.DAT");
    EXPECT_EQ(files->SearchPos(), 5);
  });
  t_.Type("q");  // nothing begins with "custoq": focus and position stay
  t_.Then([&] {
    EXPECT_EQ(focused(), "CUSTOMER.DAT");
    EXPECT_EQ(files->SearchPos(), 5);
  });
  // The refused "q" was never counted, so four steps back from position 5 leave 1.
  t_.Key(ui::kKeyBack);
  t_.Key(ui::kKeyBack);
  t_.Key(ui::kKeyBack);
  t_.Key(ui::kKeyBack);
  t_.Then([&] {
    // "c": the first name beginning with it.
    EXPECT_EQ(focused(), "cat.dat");
    EXPECT_EQ(files->SearchPos(), 1);
    EXPECT_EQ(files->Cursor().x, 2);
  });
  t_.Key(ui::kKeyDown);  // moving the focus starts the search over
  t_.Then([&] { EXPECT_EQ(files->SearchPos(), 0); });
  // A dot jumps to the extension of the focused name: after "d" the position is 1, and the dot
  // carries it over "ata." to 5.
  t_.Type("d.");
  t_.Then([&] {
    EXPECT_EQ(focused(), "data.dat");
    EXPECT_EQ(files->SearchPos(), 5);  // "data." matched up to its dot
  });
  t_.Type("d");
  t_.Then([&] {
    EXPECT_EQ(focused(), "data.dat");
    EXPECT_EQ(files->SearchPos(), 6);
  });
  t_.Esc();
  Run();
}

TEST_F(FileListsTest, TypeAheadInTheDirectoryList) {
  FileDialog* d = Open(root_ + "/*.*");
  DirectoryListBox* dirs = d->DirectoryList();
  t_.Tab();
  t_.Tab();
  // Small and capital letters both find "beta", and the name line follows the search just as it
  // follows the arrow keys.
  t_.Type("b");
  t_.Then([&] {
    ASSERT_NE(dirs->FocusedEntry(), nullptr);
    EXPECT_EQ(dirs->FocusedEntry()->name, "beta");
    EXPECT_EQ(d->NameLine()->Text(), "beta/*.*");
  });
  t_.Type("E");
  t_.Then([&] { EXPECT_EQ(dirs->FocusedEntry()->name, "beta"); });
  t_.Esc();
  Run();
}

TEST_F(FileListsTest, EmptyDirectoryDescribesTheParentEntry) {
  FileDialog* d = Open(root_ + "/empty/*.*");
  EXPECT_EQ(d->FileList()->Range(), 0);
  EXPECT_EQ(Texts(*d->DirectoryList()), (std::vector<std::string>{"../", "/"}));
  // With no file to announce, the parent entry from the directory list remains the last one
  // announced.
  EXPECT_EQ(d->InfoPane()->Entry().name, "..");
}

TEST_F(FileListsTest, ParentEntryTakesTheParentsDate) {
  // 2 March 1994 14:05 local time.
  struct tm when {};
  // The year counts from 1900 and the month from 0, so 94 and 2 mean March 1994. The -1 below lets
  // mktime work out whether daylight saving time applies.
  when.tm_year = 94;
  when.tm_mon = 2;
  when.tm_mday = 2;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_isdst = -1;
  // This has to follow the fixture's setup, because creating a file or directory in root_ would
  // set its modification time anew.
  testing::SetModificationTime(root_, static_cast<int64_t>(mktime(&when)));
  FileDialog* d = Open(root_ + "/empty/*.*");
  const FileEntry& parent = d->DirectoryList()->List().At(0);
  EXPECT_EQ(parent.name, "..");
  EXPECT_EQ(sys::UnpackDosDateTime(parent.date_time), (sys::DosDateTime{1994, 3, 2, 14, 5, 0}));
  const FileEntry& root_entry = d->DirectoryList()->List().At(1);
  // The root entry gets a fixed date instead of the one the real root directory has.
  EXPECT_EQ(root_entry.date_time, sys::kDosEpoch);
}

// Run as a user the permissions apply to: as root, in a child process
// that first becomes "nobody".
TEST_F(FileListsTest, UnreadableDirectoryGivesEmptyListsButTheWayOut) {
  // The contents must be created before the permissions are taken away. They ensure that empty
  // lists come from the refused access and not from an empty directory.
  MakeDirectory(root_ + "/locked/inner");
  WriteFile(root_ + "/locked/f.dat", 1);
  ::chmod((root_ + "/locked").c_str(), 0);
  // Gives a plain result instead of using expectations, because a failure recorded in a forked
  // child would not reach the test in the parent.
  auto check = [&] {
    FileDialog* d = Open(root_ + "/locked/*.*");
    return d->FileList()->Range() == 0 && Texts(*d->DirectoryList()) == std::vector<std::string>{"../", "/"};
  };
  // Permission bits do not hold root back, so root would read the directory and the check would
  // prove nothing.
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
  } else {
    test_support::ChildOptions nobody;
    nobody.user = "65534";
    nobody.group = "65534";
    // The child reports through its exit code: 0 when the lists are as expected, 1 when they are
    // not, and 77 when it can read the directory after all. The last leads to a skipped test, as
    // does 126.
    const pid_t pid = test_support::ForkChild(
        [&] {
          if (::access((root_ + "/locked").c_str(), R_OK) == 0) return 77;
          return check() ? 0 : 1;
        },
        nobody);
    ASSERT_GE(pid, 0);
    const int code = test_support::WaitForChild(pid);
    if (code == 77 || code == 126) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(code, 0) << "the lists of an unreadable directory were not empty";
  }
  ::chmod((root_ + "/locked").c_str(), 0755);
}

TEST_F(FileListsTest, TooManyFilesWarnsAndKeepsWhatFits) {
  FileDialog* d = Open(root_ + "/*.*");
  // The limits are set after the dialog has filled its lists, so they first take effect when the
  // typed pattern makes it read the directory again. Three directories and three "*.dat" files
  // then exceed a limit of 2, and the directories are reported first.
  d->FileList()->entry_limit = 2;
  d->DirectoryList()->entry_limit = 2;
  t_.Type("*.dat");
  t_.Enter();
  t_.ExpectScreen("Too many directories.");
  t_.Enter();
  t_.ExpectScreen("Too many files.");
  t_.Enter();
  t_.Then([&] {
    EXPECT_EQ(d->FileList()->Range(), 2);
    // Two subdirectories, the parent entry and the root entry.
    EXPECT_EQ(d->DirectoryList()->Range(), 4);
  });
  t_.Esc();
  Run();
}

TEST_F(FileListsTest, DrawsTheListsPathAndInfoPane) {
  // The accented name tests drawing beyond ASCII. It sorts after "cat.dat", so the info pane still
  // describes that file.
  WriteFile(root_ + "/données.dat", 4);
  FileDialog* d = Open(root_ + "/*.dat");
  t_.Then([&] {
    const std::string screen = t_.ScreenText();
    EXPECT_NE(screen.find("données.dat"), std::string::npos) << screen;
    EXPECT_NE(screen.find("../"), std::string::npos);
    // The info pane row holds the last announced entry: the first file.
    const ui::Point pane = d->InfoPane()->MakeGlobal({0, 0});
    EXPECT_NE(t_.RowText(pane.y).find(" cat.dat       10"), std::string::npos) << t_.RowText(pane.y);
  });
  t_.Esc();
  Run();
}

// Covers the turns of the 12-hour clock: hour 0 reads 12am, hour 12 reads 12pm and 14:05 reads
// 02:05pm. A directory shows <Dir> in place of its size, and an entry with nothing set still
// yields a full line, with month and day 00.
TEST(EntryInfoPaneLine, Format) {
  auto entry = [](std::string name, uint8_t attr, uint64_t size, sys::DosDateTime when) {
    FileEntry e;
    e.name = std::move(name);
    e.attribute = attr;
    e.size = size;
    e.date_time = sys::PackDosDateTime(when);
    return e;
  };
  struct Case {
    FileEntry entry;
    const char* line;
  } cases[] = {
      {entry("CUSTOMER.DAT", 0x20, 12800, {1994, 3, 7, 14, 5, 0}), " CUSTOMER.DAT  12800      03/07/1994  02:05pm"},
      {entry("sub", 0x10, 0, {2001, 12, 31, 0, 0, 0}), " sub           <Dir>      12/31/2001  12:00am"},
      {entry("noon", 0x20, 0, {2020, 6, 1, 12, 30, 0}), " noon          0          06/01/2020  12:30pm"},
      {entry("big", 0x20, 5000000000ull, {2020, 6, 1, 11, 59, 0}), " big           5000000000  06/01/2020  11:59am"},
      {FileEntry{}, "               0          00/00/1980  12:00am"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryInfoPane::LineText(c.entry, 49), c.line) << c.entry.name;

  // Columns from the pane's edge: name 1-12, size 15-23, date 26-35, time 38-44.
  const std::string line = EntryInfoPane::LineText(cases[0].entry, 49);
  EXPECT_EQ(line.substr(1, 12), "CUSTOMER.DAT");
  EXPECT_EQ(line.substr(15, 5), "12800");
  EXPECT_EQ(line.substr(26, 10), "03/07/1994");
  EXPECT_EQ(line.substr(38, 7), "02:05pm");

  // A long name is cut so that size, date and time stay in the pane.
  const std::string long_line =
      EntryInfoPane::LineText(entry(std::string(40, 'n'), 0x20, 1, {2000, 1, 1, 1, 1, 0}), 49);
  // Counts characters and not bytes, since the ellipsis takes three bytes in UTF-8. It fills the
  // last of the twelve name columns, after eleven letters.
  EXPECT_EQ(ui::DecodeUtf8(long_line).size(), 49u);
  EXPECT_NE(long_line.find("…  1          01/01/2000  01:01am"), std::string::npos) << long_line;
}

TEST(DirectoryPathViewLine, ShowsTheEndOfALongPath) {
  EXPECT_EQ(DirectoryPathView::LineText("/data/", 29), " /data/");
  const std::string long_path = "/very/long/path/of/many/directories/down/here/";
  const std::string line = DirectoryPathView::LineText(long_path, 29);
  EXPECT_EQ(ui::DecodeUtf8(line).size(), 29u);
  // One blank and the three bytes of the ellipsis. That leaves 27 of the 29 columns for the end of
  // the path.
  EXPECT_EQ(line.substr(0, 4), " …");
  EXPECT_EQ(line.substr(line.size() - 10), "down/here/");
}

}  // namespace
}  // namespace moldar::dialogs
