// EntryInfoPane: one line describing the entry a file dialog's list last
// announced: name, size (or "<Dir>"), date and time of its last change,
//   " CUSTOMER.DAT  12800      03/07/1994  02:05pm"
// from column 1 in the dialog's information-pane colour. The name takes
// columns 1-12 (left-justified, more when it is longer), the size or
// "<Dir>" columns 15-23 (sizes of any width shown whole), the date 26-35
// (month/day/year) and the time 38-44 on a 12-hour clock (0 shows as 12)
// with "am" or "pm". A name too long for the pane is cut with "…" so that
// the rest stays in sight. Until the first announcement the entry is all
// zero ("00/00/1980  12:00am").
#pragma once

#include "dialogs/file_entry.h"
#include "platform/ui/view.h"

namespace moldar::dialogs {

class EntryInfoPane : public ui::View {
 public:
  explicit EntryInfoPane(const ui::Rect& bounds);

  const FileEntry& Entry() const { return entry_; }
  // The pane's text for an entry in `width` cells (column 0 blank; longer
  // texts are cut by the pane).
  static std::string LineText(const FileEntry& entry, int width);

  void Draw() override;
  void HandleEvent(ui::Event& event) override;
  std::string_view GetPalette() const override;

 private:
  FileEntry entry_;
};

}  // namespace moldar::dialogs
