/*
 * Makes the name line follow the list focus: it subscribes to broadcasts and, on cmEntryFocused,
 * rewrites its text from the announced entry.
 */
#include "dialogs/file_name_line.h"

#include "dialogs/file_entry.h"
#include "dialogs/file_list_owner.h"

namespace moldar::dialogs {

FileNameLine::FileNameLine(const ui::Rect& bounds, FileListOwner* owner) : InputLine(bounds, kCapacity), owner_(owner) {
  event_mask |= ui::EventKind::kBroadcast;
}

void FileNameLine::HandleEvent(ui::Event& event) {
  InputLine::HandleEvent(event);
  if (event.what != ui::EventKind::kBroadcast || event.message.command != cmEntryFocused) return;
  // A selected line keeps its text, so an announcement cannot overwrite what the user is typing.
  if (GetState(ui::StateFlag::kSelected) || owner_ == nullptr || event.message.info == nullptr) return;
  const auto& entry = *static_cast<const FileEntry*>(event.message.info);
  if (entry.IsDirectory())
    SetText(EntryText(entry) + owner_->Wildcard());
  else
    SetText(owner_->DirectoryPath() + entry.name);
  DrawView();
}

}  // namespace moldar::dialogs
