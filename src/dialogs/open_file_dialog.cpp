/*
 * Adds to the common file dialog what opening a file needs: an Open button and, as the option bits
 * ask, an owner line and open-mode buttons. Controls that were not requested stay null, and
 * OpenMode and OwnerName fall back to a default for them.
 */
#include "dialogs/open_file_dialog.h"

#include "dialogs/file_paths.h"
#include "platform/ui/button.h"
#include "platform/ui/input_line.h"
#include "platform/ui/label.h"
#include "platform/ui/radio_buttons.h"
#include "views/help_contexts.h"

namespace moldar::dialogs {

OpenFileDialog::OpenFileDialog(std::string_view wildcard, std::string title, uint16_t dialog_options)
    : FileDialog(ui::Rect(0, 0, 53, 20), std::move(title), wildcard) {
  help_ctx = views::kOpenDialogHelpContext;
  AddNameLine(2, "File~n~ame", kFileNameHistory);
  AddLists(7, 18);
  // The bits are independent: 0x0003 gives both extras, 0 gives neither.
  if (dialog_options & kOwnerLineOption) {
    owner_line_ = Make<ui::InputLine>(ui::Rect(36, 2, 46, 3), RM_MAX_OWNER_NAME);
    // The owner name works like a password: one '*' per character typed.
    owner_line_->masked = true;
    Make<ui::Label>(ui::Rect(36, 1, 42, 2), "O~w~ner", owner_line_);
  }
  if (dialog_options & kOpenModeOption) {
    // One column wider than the classic 36..51, so that "Accelerated" shows whole.
    mode_buttons_ = Make<ui::RadioButtons>(
        ui::Rect(36, 5, 52, 10), std::vector<std::string>{"Normal", "Accelerated", "Read Only", "Verify", "Exclusive"});
    Make<ui::Label>(ui::Rect(36, 4, 46, 5), "Open ~M~ode", mode_buttons_);
  }
  Make<ui::Button>(ui::Rect(38, 12, 48, 14), "~O~pen", cmOpenChosen, ui::ButtonFlag::kDefault);
  Make<ui::Button>(ui::Rect(38, 15, 48, 17), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  AddPaneAndPath(5, 18, 51);
  // Comes last because reading a directory fills the lists and announces their first file, so the
  // controls must exist by then.
  ReadFirstDirectory();
}

int16_t OpenFileDialog::OpenMode() const {
  if (mode_buttons_ == nullptr) return kOpenModeValues[0];
  const uint16_t index = mode_buttons_->Value();
  // Button index 2, "Read Only", gives RM_MODE_READ_ONLY; an index past the table gives the first
  // mode.
  return index < kOpenModeValues.size() ? kOpenModeValues[index] : kOpenModeValues[0];
}

std::string OpenFileDialog::OwnerName() const {
  return owner_line_ == nullptr ? std::string() : TrimOwnerName(owner_line_->Text());
}

}  // namespace moldar::dialogs
