/*
 * Defines the order of the entries in the file dialogs' lists and the list that keeps it.
 * CompareEntries puts the parent first, then directories, then files, each group by CompareNames;
 * Search, Insert and InsertAll all depend on that one order. The list owns its entries and holds
 * one per name, except that Append adds at the end without checking either rule.
 */
#include "dialogs/file_entry.h"

#include <algorithm>
#include <new>

namespace moldar::dialogs {
namespace {

// Folds ASCII letters only; other bytes, such as those of UTF-8 characters, stay as they are. The
// unsigned result makes them sort after ASCII, where a signed char could put them before it.
unsigned char FoldUpper(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

std::string EntryText(const FileEntry& entry) {
  // Tested before the directory case, which would add a second slash to the root's name.
  if (entry.IsRoot()) return std::string(kRootName);
  return entry.IsDirectory() ? entry.name + "/" : entry.name;
}

FileEntry MadeUpDirectoryEntry(std::string_view name) {
  FileEntry e;
  e.attribute = kDirectoryAttribute;
  e.date_time = sys::kDosEpoch;
  e.size = 0;
  e.name = std::string(name);
  return e;
}

// Moves the names out of `found`, so its elements must not be read for them afterwards. On false
// the entries made so far stay in `entries` and can still be shown.
bool TakeEntries(std::vector<sys::DirEntry>& found, std::vector<std::unique_ptr<FileEntry>>& entries) {
  entries.reserve(entries.size() + found.size());
  for (sys::DirEntry& d : found) {
    std::unique_ptr<FileEntry> e(new (std::nothrow) FileEntry);
    if (!e) return false;
    e->attribute = d.attr;
    e->date_time = d.date_time;
    e->size = d.size;  // 0 for a directory
    e->name = std::move(d.name);
    entries.push_back(std::move(e));
  }
  return true;
}

// Case decides only between names that are otherwise the same: "a.txt" comes before "B.TXT",
// "DATA" before "DATA1", and "README" before "readme" by the final byte comparison. The result is
// 0 only for identical names, so names differing in case can stand side by side.
int CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = FoldUpper(a[i]), y = FoldUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

int CompareEntries(const FileEntry& a, const FileEntry& b) {
  // Identical names are equal whatever their attributes, so a file and a directory of one name
  // count as duplicates.
  if (a.name == b.name) return 0;
  if (a.IsParent()) return -1;
  if (b.IsParent()) return 1;
  if (a.IsDirectory() && !b.IsDirectory()) return -1;
  if (b.IsDirectory() && !a.IsDirectory()) return 1;
  return CompareNames(a.name, b.name);
}

// Gives the position of the first entry not less than the key, which is also where the key would
// be inserted. It equals the size of the list when all entries are less, so callers must check it
// before indexing.
size_t FileEntryList::Search(const FileEntry& key) const {
  auto it = std::lower_bound(
      items_.begin(), items_.end(), key,
      [](const std::unique_ptr<FileEntry>& e, const FileEntry& k) { return CompareEntries(*e, k) < 0; });
  return static_cast<size_t>(it - items_.begin());
}

// False means that nothing was added: the entry was null or its name is already there. A refused
// duplicate is destroyed, because ownership has passed to this function.
bool FileEntryList::Insert(std::unique_ptr<FileEntry> entry) {
  if (!entry) return false;
  const size_t at = Search(*entry);
  // Equal names compare equal, so a duplicate is exactly the entry found.
  if (at < items_.size() && items_[at]->name == entry->name) return false;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return true;
}

void FileEntryList::Append(std::unique_ptr<FileEntry> entry) {
  if (entry) items_.push_back(std::move(entry));
}

void FileEntryList::InsertAll(std::vector<std::unique_ptr<FileEntry>> entries) {
  // Nulls go first, because the comparisons below dereference every pointer.
  std::erase(entries, nullptr);
  // Stable, so that of two equal names the one offered first stays, as
  // with one Insert after another.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return CompareEntries(*a, *b) < 0; });
  // unique drops only neighbours, which is enough here because sorting has brought equal names
  // together.
  auto last =
      std::unique(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->name == b->name; });
  entries.erase(last, entries.end());
  // An empty list takes the sorted vector whole, which saves a search and a shift for each entry.
  // Otherwise Insert places them one by one, and entries already in the list win over new ones of
  // the same name.
  if (items_.empty()) {
    items_ = std::move(entries);
    return;
  }
  for (auto& e : entries) Insert(std::move(e));
}

}  // namespace moldar::dialogs
