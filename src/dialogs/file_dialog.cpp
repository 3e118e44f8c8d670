/*
 * Lays out the file dialog and decides what accepting a name does. The dialog owns the current
 * directory and wildcard, and its views reach them through the FileListOwner interface, so both
 * are set before the lists are read again. OK ends the modal run with cmOpenChosen, and Valid then
 * judges the name: a pattern or a directory moves the dialog there and refuses to close, other
 * names are accepted or refused. The controls must all exist before ReadFirstDirectory, which uses
 * the name line and the lists.
 */
#include "dialogs/file_dialog.h"

#include "dialogs/directory_list_box.h"
#include "dialogs/directory_path_view.h"
#include "dialogs/entry_info_pane.h"
#include "dialogs/file_list_box.h"
#include "dialogs/file_name_line.h"
#include "dialogs/file_paths.h"
#include "platform/ui/button.h"
#include "platform/ui/history.h"
#include "platform/ui/label.h"
#include "platform/ui/message_box.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/static_text.h"
#include "platform/ui/text.h"
#include "views/help_contexts.h"

namespace moldar::dialogs {

FileDialog::FileDialog(const ui::Rect& bounds, std::string title, std::string_view wildcard)
    : Dialog(bounds, std::move(title)), initial_wildcard_(wildcard), wildcard_(wildcard) {
  options |= ui::OptionFlag::kCentered;
  help_ctx = views::kFileDialogHelpContext;
}

// The order of these calls is the Tab order, and the reading comes last because it fills controls
// made by the calls before it.
FileDialog::FileDialog(std::string_view wildcard, std::string title, std::string_view input_label, uint8_t history_id)
    : FileDialog(ui::Rect(0, 0, 49, 18), std::move(title), wildcard) {
  AddNameLine(2, input_label, history_id);
  AddLists(5, 16);
  Make<ui::Button>(ui::Rect(35, 2, 46, 4), "O~K~", cmOpenChosen, ui::ButtonFlag::kDefault);
  Make<ui::Button>(ui::Rect(35, 5, 46, 7), "Cancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  AddPaneAndPath(4, 16, 47);
  ReadFirstDirectory();
}

void FileDialog::AddNameLine(int y, std::string_view input_label, uint8_t history_id) {
  name_line_ = Make<FileNameLine>(ui::Rect(2, y, 31, y + 1), this);
  name_line_->SetText(initial_wildcard_);
  // The label is made after the line it is linked to. CStrLen gives its width on screen, leaving
  // out the '~' marks around the hot key.
  Make<ui::Label>(ui::Rect(2, y - 1, 3 + ui::CStrLen(input_label), y), std::string(input_label), name_line_);
  Make<ui::History>(ui::Rect(31, y, 34, y + 1), name_line_, history_id);
}

// The lists run from the row under their labels down to list_bottom. Each scroll bar is made
// before its list, which takes it in the constructor.
void FileDialog::AddLists(int label_y, int list_bottom) {
  const int top = label_y + 1;
  auto* file_bar = Make<ui::ScrollBar>(ui::Rect(16, top, 17, list_bottom));
  file_list_ = Make<FileListBox>(ui::Rect(2, top, 16, list_bottom), file_bar, this);
  Make<ui::Label>(ui::Rect(2, label_y, 8, label_y + 1), "~F~iles", file_list_);
  auto* directory_bar = Make<ui::ScrollBar>(ui::Rect(32, top, 33, list_bottom));
  directory_list_ = Make<DirectoryListBox>(ui::Rect(18, top, 32, list_bottom), directory_bar, this);
  Make<ui::Label>(ui::Rect(18, label_y, 30, label_y + 1), "~D~irectories", directory_list_);
}

void FileDialog::AddPaneAndPath(int path_y, int info_y, int info_right) {
  path_view_ = Make<DirectoryPathView>(ui::Rect(2, path_y, 31, path_y + 1), this);
  Make<ui::StaticText>(ui::Rect(3, path_y - 1, 12, path_y), "Directory");
  info_pane_ = Make<EntryInfoPane>(ui::Rect(2, info_y, info_right, info_y + 1));
}

void FileDialog::ReadFirstDirectory() {
  name_line_->Select();
  const std::string full = ExpandPath(initial_wildcard_);
  directory_ = full.substr(0, full.rfind('/') + 1);
  wildcard_ = full.substr(directory_.size());
  file_list_->ReadDirectory(full);
}

std::string FileDialog::GetFileName() const { return CompleteFileName(name_line_->RealText(), directory_, wildcard_); }

void FileDialog::HandleEvent(ui::Event& event) {
  Dialog::HandleEvent(event);
  // The base class goes first, so the controls have had the event by now. The command is cleared
  // once it is handled so that nothing else acts on it.
  if (event.what == ui::EventKind::kCommand && event.message.command == cmOpenChosen) {
    EndModal(cmOpenChosen);
    ClearEvent(event);
  }
}

void FileDialog::Refuse(std::string_view message) {
  ui::MessageBox(message, ui::kMessageError | ui::kMessageOkButton);
  // Typing then replaces the refused name.
  name_line_->Select();
  name_line_->SelectAll(true);
}

// Both strings are taken by value and stored before the read, since the views ask this dialog for
// them. The path view keeps no copy, so it is drawn again explicitly.
void FileDialog::MoveTo(std::string directory, std::string wildcard) {
  directory_ = std::move(directory);
  wildcard_ = std::move(wildcard);
  file_list_->Select();
  file_list_->ReadDirectory(directory_ + wildcard_);
  path_view_->DrawView();
}

// The order of the tests matters. The cmValid check and Cancel must pass without a look at the
// name, or a bad name would keep the user from leaving. Server names are accepted before the tests
// for local paths, and patterns are taken out before the directory test. Returning false keeps the
// dialog open, both after an error and after a successful move.
bool FileDialog::Valid(uint16_t command) {
  if (command == ui::cmValid) return Dialog::Valid(command);
  if (!Dialog::Valid(command)) return false;
  if (command == ui::cmCancel) return true;
  const std::string name = GetFileName();
  if (name.size() > kMaxPathLength) {
    Refuse("Invalid file name.");
    return false;
  }
  if (IsServerFileName(name)) return true;
  if (IsWild(name)) {
    PathParts parts = SplitPath(name);
    if (PathValid(parts.directory)) {
      MoveTo(ExpandPath(parts.directory), parts.name + parts.extension);
    } else {
      Refuse("Invalid drive or directory.");
    }
    return false;
  }
  if (IsDirectoryPath(name)) {
    if (PathValid(name)) {
      // MoveTo needs a closing slash, so "/data" becomes "/data/", while "/" already has it. The
      // wildcard in use is kept, as the user named only a directory.
      MoveTo(name == "/" ? name : name + "/", wildcard_);
    } else {
      Refuse("Invalid drive or directory.");
    }
    return false;
  }
  if (ValidFileName(name)) return true;
  Refuse("Invalid file name.");
  return false;
}

}  // namespace moldar::dialogs
