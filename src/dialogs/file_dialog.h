// FileDialog: picks a file by name from a directory of its own. It shows
// the name line (with its history list), the files that match its wildcard,
// the directories to move to, its directory and a line about the focused
// entry, with an "O~K~" and a "Cancel" button. OpenFileDialog (an owner
// line and the open modes) derives from it.
//
// Entering a pattern (a name with '*' or '?') or a directory, and accepting
// with OK, Enter or a double click, re-reads both lists there and keeps the
// dialog open; a pattern in a directory that does not exist gives "Invalid
// drive or directory.". Any other name ends the dialog when it is
// acceptable (ValidFileName) and gives "Invalid file name." otherwise; a
// name need not exist. After either refusal the name line is selected with
// its whole text, so that typing replaces the refused name. The dialog never changes the process's current
// directory.
//
// Results: cmOpenChosen (the OK/Open button or Enter), cmOK (a double
// click), cmCancel (Cancel, Esc, the close icon). Callers take every result
// but cmCancel as acceptance and read GetFileName().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/file_list_owner.h"
#include "platform/ui/dialog.h"

namespace moldar::dialogs {

class DirectoryListBox;
class DirectoryPathView;
class EntryInfoPane;
class FileListBox;
class FileNameLine;

// The history list of file names, shared by every file name line.
inline constexpr uint8_t kFileNameHistory = 1;

class FileDialog : public ui::Dialog, public FileListOwner {
 public:
  // 49 x 18, centred. `input_label` is the name line's label ("File~n~ame").
  FileDialog(std::string_view wildcard, std::string title, std::string_view input_label, uint8_t history_id);

  // What the name line holds, completed to a full path (see
  // CompleteFileName), never cut.
  std::string GetFileName() const;

  const std::string& DirectoryPath() const override { return directory_; }
  const std::string& Wildcard() const override { return wildcard_; }
  DirectoryListBox* DirectoryList() const override { return directory_list_; }
  FileNameLine* NameLine() const { return name_line_; }
  FileListBox* FileList() const { return file_list_; }
  DirectoryPathView* PathView() const { return path_view_; }
  EntryInfoPane* InfoPane() const { return info_pane_; }

  void HandleEvent(ui::Event& event) override;
  bool Valid(uint16_t command) override;

 protected:
  // For derived dialogs with a layout of their own: they insert the
  // controls through the Add... helpers, in their Tab order, then call
  // ReadFirstDirectory.
  FileDialog(const ui::Rect& bounds, std::string title, std::string_view wildcard);

  void AddNameLine(int y, std::string_view input_label, uint8_t history_id);
  void AddLists(int label_y, int list_bottom);
  void AddPaneAndPath(int path_y, int info_y, int info_right);
  // Selects the name line, reads the lists for the wildcard (relative to
  // the process's current directory) and takes that directory.
  void ReadFirstDirectory();

 private:
  // Shows the error, then selects the name line with its whole text.
  void Refuse(std::string_view message);
  // Moves to `directory` (ending in '/') with `wildcard` and re-reads.
  void MoveTo(std::string directory, std::string wildcard);

  std::string initial_wildcard_;
  std::string wildcard_;
  std::string directory_;
  FileNameLine* name_line_ = nullptr;
  FileListBox* file_list_ = nullptr;
  DirectoryListBox* directory_list_ = nullptr;
  DirectoryPathView* path_view_ = nullptr;
  EntryInfoPane* info_pane_ = nullptr;
};

}  // namespace moldar::dialogs
