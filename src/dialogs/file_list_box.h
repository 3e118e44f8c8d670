// FileListBox: the files of a file dialog's directory that match its
// wildcard (directories, names beginning with a dot, devices and pipes are
// left out), sorted.
#pragma once

#include "dialogs/search_list_box.h"

namespace moldar::dialogs {

class FileListBox : public SearchListBox {
 public:
  using SearchListBox::SearchListBox;

  // The upper-cased text, without the directory attribute: the list holds
  // files only, so a directory key would sort before all of them and find
  // nothing.
  FileEntry GetKey(std::string_view text) const override;
  // `path` is a wildcard, possibly with a directory ("*.*", "/data/*.DAT";
  // relative to the process's current directory). Refills the dialog's
  // directory list first, then this one; the first file is announced, and
  // once more after the list is installed. A directory that cannot be read
  // gives an empty list; more files than entry_limit give the warning
  // "Too many files." and the first entry_limit of them.
  void ReadDirectory(std::string_view path) override;
};

// Upper-cases ASCII letters (search keys).
std::string UpperAscii(std::string_view text);

}  // namespace moldar::dialogs
