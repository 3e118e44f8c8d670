// What the lists and panes of a file dialog need of the dialog that holds
// them, and the commands they exchange.
#pragma once

#include <cstdint>
#include <string>

namespace moldar::dialogs {

class DirectoryListBox;

enum : uint16_t {
  // The Open / OK button of a file dialog: ends the modal run with itself.
  cmOpenChosen = 800,
  // Broadcast to the dialog each time a list focuses an entry; info: the
  // FileEntry.
  cmEntryFocused = 806,
};

class FileListOwner {
 public:
  virtual ~FileListOwner() = default;
  // The full path of the directory the dialog shows, ending in '/'.
  virtual const std::string& DirectoryPath() const = 0;
  // The name pattern, such as "*.*".
  virtual const std::string& Wildcard() const = 0;
  virtual DirectoryListBox* DirectoryList() const = 0;
};

}  // namespace moldar::dialogs
