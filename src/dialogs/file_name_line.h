// FileNameLine: the name line of a file dialog. While another control of
// the dialog is selected it follows the entry the lists announce
// (cmEntryFocused): a directory gives its text and the dialog's wildcard
// ("../*.*", "data/*.DAT", "/*.*"), a file its full path in the dialog's
// directory. Otherwise it is a plain input line.
//
// It holds paths longer than the dialogs accept, so that a path that is too
// long reaches the dialog's check whole (and is refused there) instead of
// being cut to a different name.
//
// A listed name need not be valid UTF-8: the line shows such bytes as
// U+FFFD, and RealText gives back the name's own bytes for as long as the
// line still shows what the listing put there.
#pragma once

#include <string>

#include "platform/ui/input_line.h"

namespace moldar::dialogs {

class FileListOwner;

class FileNameLine : public ui::InputLine {
 public:
  static constexpr int kCapacity = 4096;

  FileNameLine(const ui::Rect& bounds, FileListOwner* owner);

  void HandleEvent(ui::Event& event) override;

  // The text with the real bytes of a listed name: what the listing set,
  // unless the line was changed since; otherwise Text().
  std::string RealText() const;

 private:
  void SetFromListing(const std::string& bytes);

  FileListOwner* owner_;
  std::string listed_bytes_;  // what the listing set, byte for byte
  std::string listed_shown_;  // Text() right after it was set
};

}  // namespace moldar::dialogs
