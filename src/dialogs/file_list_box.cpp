/*
 * Fills the file dialog's list with the files matching a wildcard: the search results become
 * entries, are sorted as one batch and replace the old list, after which the first file is
 * announced.
 */
#include "dialogs/file_list_box.h"

#include <cerrno>
#include <vector>

#include "dialogs/directory_list_box.h"
#include "dialogs/file_list_owner.h"
#include "dialogs/file_paths.h"
#include "platform/sys/dir_search.h"
#include "platform/sys/path.h"
#include "platform/ui/message_box.h"

namespace moldar::dialogs {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Upper case sorts first among the spellings of a name: "data" becomes "DATA", which lands at or
// before "Data" and "data".
FileEntry FileListBox::GetKey(std::string_view text) const {
  FileEntry key;
  key.name = UpperAscii(text);
  return key;
}

void FileListBox::ReadDirectory(std::string_view path) {
  if (ListOwner() != nullptr && ListOwner()->DirectoryList() != nullptr)
    ListOwner()->DirectoryList()->ReadDirectory(path);

  const std::string full = ExpandPath(path);
  sys::ListOptions list_options;
  list_options.files = true;
  list_options.directories = false;
  list_options.pattern = sys::NamePart(full);
  list_options.max_entries = entry_limit;
  std::vector<sys::DirEntry> found;
  const int rc = sys::ListDirectory(sys::DirectoryPart(full), list_options, found);
  // Only ENOBUFS raises the warning here; after another error the code goes on with whatever was
  // found.
  bool out_of_room = rc == ENOBUFS;

  std::vector<std::unique_ptr<FileEntry>> entries;
  if (!TakeEntries(found, entries)) out_of_room = true;
  auto list = std::make_unique<FileEntryList>();
  list->InsertAll(std::move(entries));

  if (out_of_room) ui::MessageBox("Too many files.", ui::kMessageWarning | ui::kMessageOkButton);
  NewList(std::move(list));
  if (!List().Empty()) Announce(List().At(0));
}

}  // namespace moldar::dialogs
