// FileNameLine: the name line of a file dialog. While another control of
// the dialog is selected it follows the entry the lists announce
// (cmEntryFocused): a directory gives its text and the dialog's wildcard
// ("../*.*", "data/*.DAT", "/*.*"), a file its full path in the dialog's
// directory. Otherwise it is a plain input line.
//
// It holds paths longer than the dialogs accept, so that a path that is too
// long reaches the dialog's check whole (and is refused there) instead of
// being cut to a different name.
#pragma once

#include "platform/ui/input_line.h"

namespace moldar::dialogs {

class FileListOwner;

class FileNameLine : public ui::InputLine {
 public:
  static constexpr int kCapacity = 4096;

  FileNameLine(const ui::Rect& bounds, FileListOwner* owner);

  void HandleEvent(ui::Event& event) override;

 private:
  FileListOwner* owner_;
};

}  // namespace moldar::dialogs
