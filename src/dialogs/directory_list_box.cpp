/*
 * Each read builds a complete new FileEntryList and hands it over with NewList only at the end.
 * The directories found pass through TakeEntries and InsertAll, which sorts them, then the parent
 * entry is placed by the sort order and the root entry is put after everything. Hitting
 * entry_limit or running out of memory for an entry does not stop the work: it is noted in one
 * flag, reported once, and the shorter list is still shown.
 */
#include "dialogs/directory_list_box.h"

#include <cerrno>
#include <new>
#include <vector>

#include "dialogs/file_list_box.h"
#include "dialogs/file_paths.h"
#include "platform/sys/dir_search.h"
#include "platform/sys/path.h"
#include "platform/ui/message_box.h"

namespace moldar::dialogs {
namespace {

// Null means only that memory ran out; a failed lookup still gives the made-up entry. `directory`
// must end in '/', since ".." is appended directly: "/data/" is looked up as "/data/..".
std::unique_ptr<FileEntry> ParentEntry(const std::string& directory) {
  std::unique_ptr<FileEntry> e(new (std::nothrow) FileEntry(MadeUpDirectoryEntry(kParentName)));
  if (!e) return nullptr;
  sys::DirEntry parent;
  if (sys::StatEntry(directory + "..", parent) == 0 && parent.IsDirectory()) {
    e->attribute = parent.attr;
    e->date_time = parent.date_time;
  }
  return e;
}

}  // namespace

FileEntry DirectoryListBox::GetKey(std::string_view text) const {
  FileEntry key;
  std::string_view name = text;
  // Entries are stored without the slash that EntryText adds, so "src/" has to be looked up as
  // "src". The size test keeps "/" itself whole.
  if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  key.name = UpperAscii(name);
  key.attribute = kDirectoryAttribute;
  return key;
}

void DirectoryListBox::ReadDirectory(std::string_view path) {
  const std::string directory = sys::DirectoryPart(ExpandPath(path));
  sys::ListOptions list_options;
  list_options.files = false;
  list_options.directories = true;
  list_options.max_entries = entry_limit;
  std::vector<sys::DirEntry> found;
  const int rc = sys::ListDirectory(directory.empty() ? "/" : directory, list_options, found);
  bool out_of_room = rc == ENOBUFS;

  std::vector<std::unique_ptr<FileEntry>> entries;
  if (!TakeEntries(found, entries)) out_of_room = true;
  auto list = std::make_unique<FileEntryList>();
  list->InsertAll(std::move(entries));
  if (directory != "/" && !directory.empty()) {
    if (auto parent = ParentEntry(directory))
      list->Insert(std::move(parent));
    else
      out_of_room = true;
  }
  // Append, not Insert: by CompareNames "/" would sort ahead of names that begin with a letter.
  if (std::unique_ptr<FileEntry> root{new (std::nothrow) FileEntry(MadeUpDirectoryEntry(kRootName))})
    list->Append(std::move(root));
  else
    out_of_room = true;

  if (out_of_room) ui::MessageBox("Too many directories.", ui::kMessageWarning | ui::kMessageOkButton);
  NewList(std::move(list));
}

}  // namespace moldar::dialogs
