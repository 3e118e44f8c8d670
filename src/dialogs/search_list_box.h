// SearchListBox: a one-column list of FileEntry items with type-ahead
// search, the base of the file dialogs' FileListBox and DirectoryListBox.
//
// Each entry reads as EntryText (a directory's name with a '/' after it).
// Every newly focused entry is announced to the dialog with the broadcast
// cmEntryFocused (info: the entry), also when the list receives the focus
// while it holds entries. A double click puts cmOK into the event queue,
// so that the dialog treats it like its Open / OK button.
//
// Type-ahead: typed characters extend a search text that starts from the
// focused entry's text; the list focuses the first entry that begins with
// it, case ignored, and the cursor stands after the characters matched.
// Backspace steps back one character; a dot jumps the search to the focused
// entry's first dot; a character that matches nothing changes nothing. The
// search starts over whenever the focus moves by other means.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dialogs/file_entry.h"
#include "platform/ui/list_viewer.h"

namespace moldar::dialogs {

class FileListOwner;

class SearchListBox : public ui::ListViewer {
 public:
  // A list refuses entries beyond this many ("Too many files."): the
  // directories the dialogs show stay quick to read and to draw.
  static constexpr size_t kDefaultEntryLimit = 16380;

  SearchListBox(const ui::Rect& bounds, ui::ScrollBar* scroll_bar, FileListOwner* owner);
  ~SearchListBox() override;

  const FileEntryList& List() const { return *list_; }
  // The focused entry, or nullptr when the list is empty.
  const FileEntry* FocusedEntry() const;
  // Characters of the focused entry's text the user has typed.
  int SearchPos() const { return search_pos_; }
  // The shift state taken when the current search began.
  uint8_t SearchShiftState() const { return shift_state_; }

  // Replaces the contents (the old list and its entries are freed), starts
  // the search over, and focuses the first entry, which announces it.
  void NewList(std::unique_ptr<FileEntryList> list);

  // The entry the search looks for: the text upper-cased (without a
  // directory's trailing '/'), with the directory attribute or not.
  virtual FileEntry GetKey(std::string_view text) const = 0;
  // Refills the list (see the derived classes).
  virtual void ReadDirectory(std::string_view path) = 0;

  // The most entries a refill keeps.
  size_t entry_limit = kDefaultEntryLimit;

  void FocusItem(int item) override;
  std::string GetText(int item, int max_len) override;
  void SelectItem(int item) override;
  void HandleEvent(ui::Event& event) override;
  void SetState(ui::StateFlags state, bool enable) override;
  void Draw() override;

 protected:
  FileListOwner* ListOwner() const { return owner_; }
  // Broadcasts cmEntryFocused with `entry` to the dialog.
  void Announce(const FileEntry& entry);

 private:
  void Search(const ui::Event& event, char32_t ch);
  void PlaceSearchCursor();

  FileListOwner* owner_;
  std::unique_ptr<FileEntryList> list_;
  int search_pos_ = 0;
  uint8_t shift_state_ = 0;
  bool double_click_ = false;
};

}  // namespace moldar::dialogs
