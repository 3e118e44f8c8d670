// DirectoryListBox: the way out of a file dialog's directory: the parent
// entry ".." (except at the root), the subdirectories (names beginning with
// a dot left out), sorted, and last the entry "/" that leads to the root.
#pragma once

#include "dialogs/search_list_box.h"

namespace moldar::dialogs {

class DirectoryListBox : public SearchListBox {
 public:
  using SearchListBox::SearchListBox;

  // The upper-cased text with the directory attribute.
  FileEntry GetKey(std::string_view text) const override;
  // Refills the list with the directory part of `path` (a full or relative
  // path; relative to the process's current directory). The parent entry
  // takes the parent's attribute and date; when the parent cannot be
  // looked up it is made up, dated 1 January 1980 00:00. More
  // subdirectories than entry_limit give "Too many directories.".
  void ReadDirectory(std::string_view path) override;
};

}  // namespace moldar::dialogs
