// DirectoryPathView: one line showing the file dialog's directory as a full
// path, from column 1, in the dialog's information-pane colour. A path too
// long for the line shows its end, after a "…". Redrawn on every
// cmEntryFocused.
#pragma once

#include "platform/ui/view.h"

namespace moldar::dialogs {

class FileListOwner;

class DirectoryPathView : public ui::View {
 public:
  DirectoryPathView(const ui::Rect& bounds, FileListOwner* owner);

  // The text the line shows for `path` in `width` cells (column 0 blank).
  static std::string LineText(std::string_view path, int width);

  void Draw() override;
  void HandleEvent(ui::Event& event) override;
  std::string_view GetPalette() const override;

 private:
  FileListOwner* owner_;
};

}  // namespace moldar::dialogs
