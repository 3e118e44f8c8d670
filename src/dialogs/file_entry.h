// FileEntry: one entry of the file dialogs' lists, as the directory search
// reports it (attribute, DOS packed date and time, size, name), and
// FileEntryList, the sorted list that owns them.
//
// Order: equal names are equal; ".." comes first; directories come before
// files; otherwise names compare without regard to ASCII case, bytewise as
// the tie-break (so "Data" comes before "data", and an upper-cased search
// key is never greater than any spelling of the same name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/dir_search.h"

namespace moldar::dialogs {

inline constexpr uint8_t kDirectoryAttribute = sys::kAttrDirectory;
// The name of the parent entry and of the entry that leads to the root.
inline constexpr std::string_view kParentName = "..";
inline constexpr std::string_view kRootName = "/";

struct FileEntry {
  uint8_t attribute = 0;
  uint32_t date_time = 0;  // DOS packed: date in the high 16 bits
  uint64_t size = 0;       // 0 for directories and made-up entries
  std::string name;        // UTF-8, as on disk; ".." and "/" for the made-up entries

  bool IsDirectory() const { return (attribute & kDirectoryAttribute) != 0; }
  bool IsParent() const { return name == kParentName; }
  bool IsRoot() const { return name == kRootName; }
};

// The entry as the lists show it: the name, with a '/' after a directory's
// ("../", "data/"); the root entry reads "/".
std::string EntryText(const FileEntry& entry);

// The made-up entries: directory attribute, size 0, 1 January 1980 00:00.
FileEntry MadeUpDirectoryEntry(std::string_view name);

// The entries of a directory search moved into `entries` (after what it
// holds already). False when memory ran out: the entries made so far stay.
bool TakeEntries(std::vector<sys::DirEntry>& found, std::vector<std::unique_ptr<FileEntry>>& entries);

// Negative when a sorts before b, 0 when the names are equal, positive after.
int CompareEntries(const FileEntry& a, const FileEntry& b);
// The name comparison of the last rule alone (ASCII case folded to upper
// case, then bytewise).
int CompareNames(std::string_view a, std::string_view b);

class FileEntryList {
 public:
  FileEntryList() = default;
  FileEntryList(const FileEntryList&) = delete;
  FileEntryList& operator=(const FileEntryList&) = delete;

  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  const FileEntry& At(size_t i) const { return *items_[i]; }
  FileEntry& At(size_t i) { return *items_[i]; }

  // The index of the first entry not less than key (Count() when none).
  size_t Search(const FileEntry& key) const;
  // Inserts in order; an entry whose name is already listed is dropped.
  // Returns whether the entry was kept.
  bool Insert(std::unique_ptr<FileEntry> entry);
  // Appends without regard to the order.
  void Append(std::unique_ptr<FileEntry> entry);
  // Takes a batch at once, in the order Insert would give (quicker than
  // inserting one by one for big directories).
  void InsertAll(std::vector<std::unique_ptr<FileEntry>> entries);

 private:
  std::vector<std::unique_ptr<FileEntry>> items_;
};

}  // namespace moldar::dialogs
