/*
 * Asks for an owner name and access mode and passes them to the open file, keeping copies of the
 * name few and short-lived. SetOwnerCommand fills the dialog from fresh values, runs it, reads the
 * controls back and destroys it before calling the file. The name then exists in one fixed buffer,
 * which is wiped at the end.
 */
#include "app/set_owner_dialog.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "app/utility_app.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/radio_buttons.h"
#include "views/help_contexts.h"
#include "widgets/messages.h"

namespace moldar::app {

// --- SetOwnerValues -------------------------------------------------------------

std::string_view SetOwnerValues::Owner() const {
  // The length is capped at RM_MAX_OWNER_NAME, so a name filling all 8 bytes is read whole. The
  // result points into this object and is good only until the next Wipe, SetOwner or the object's
  // end.
  return std::string_view(owner.data(), strnlen(owner.data(), RM_MAX_OWNER_NAME));
}

void SetOwnerValues::SetOwner(std::string_view name) {
  // Clears the tail as well: without it, "XY" set over "ABCDEFGH" would read back as "XYCDEFGH".
  // For the same reason `name` must not point into this buffer.
  Wipe();
  std::memcpy(owner.data(), name.data(), std::min<size_t>(name.size(), RM_MAX_OWNER_NAME));
}

// explicit_bzero, because a compiler may drop a plain memset of memory that is not read again.
void SetOwnerValues::Wipe() { explicit_bzero(owner.data(), owner.size()); }

// --- SecretInputLine ------------------------------------------------------------

SecretInputLine::SecretInputLine(const ui::Rect& bounds, int max_len) : InputLine(bounds, max_len) {
  masked = true;
  // Grows the text's storage to its full size before anything is typed, so
  // that typing never moves the characters to new storage and leaves a copy
  // behind in the old one.
  SetText(std::string(static_cast<size_t>(max_len), ' '));
  SetText("");
}

SecretInputLine::~SecretInputLine() {
  // Overwrites the characters in place, then empties the line.
  SetText(std::string(static_cast<size_t>(MaxLen()), ' '));
  SetText("");
}

// --- SetOwnerDialog -------------------------------------------------------------

SetOwnerDialog::SetOwnerDialog() : Dialog(ui::Rect(0, 0, 33, 14), "Set Owner") {
  help_ctx = views::kSetOwnerDialogHelpContext;
  options |= ui::OptionFlag::kCentered;
  // The dialog owns the controls it makes; owner_line_ and modes_ only point to them and end with
  // it.
  owner_line_ = Make<SecretInputLine>(ui::Rect(2, 3, 14, 4), RM_MAX_OWNER_NAME);
  Make<ui::Label>(ui::Rect(2, 2, 13, 3), "~O~wner Name", owner_line_);
  // The order of the texts fixes the meaning of access_mode: the button's index, 0 to 3, is the
  // value stored.
  modes_ = Make<ui::RadioButtons>(ui::Rect(2, 6, 31, 10), std::vector<std::string>{kAccessModes[0], kAccessModes[1],
                                                                                   kAccessModes[2], kAccessModes[3]});
  Make<ui::Label>(ui::Rect(2, 5, 14, 6), "~A~ccess Mode", modes_);
  Make<ui::Button>(ui::Rect(4, 11, 12, 13), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  Make<ui::Button>(ui::Rect(17, 11, 29, 13), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  owner_line_->Select();
}

void SetOwnerDialog::SetValues(const SetOwnerValues& values) {
  owner_line_->SetText(values.Owner());
  owner_line_->SelectAll(true);
  modes_->SetValue(values.access_mode);
}

void SetOwnerDialog::GetValues(SetOwnerValues& values) const {
  values.Wipe();
  // Written straight into the fixed buffer, with no temporary string that would need wiping too.
  owner_line_->CopyUtf8(values.owner.data(), RM_MAX_OWNER_NAME);
  values.access_mode = modes_->Value();
}

// --- SetOwnerCommand --------------------------------------------------------------

void SetOwnerCommand(UtilityApp& app) {
  SetOwnerValues values;
  auto dialog = std::make_unique<SetOwnerDialog>();
  dialog->SetValues(values);
  const uint16_t result = app.ExecuteDialog(*dialog);
  if (result != ui::cmCancel) dialog->GetValues(values);
  // Must follow GetValues, and comes before the file call so that the line's copy of the name is
  // gone by then.
  dialog.reset();
  if (result != ui::cmCancel) {
    // A view into `values`: trimming moves only its ends, so "  AB " becomes "AB" without a copy.
    // The buffer must therefore stay unwiped until SetOwner has returned.
    std::string_view owner = values.Owner();
    while (!owner.empty() && owner.front() == ' ') owner.remove_prefix(1);
    while (!owner.empty() && owner.back() == ' ') owner.remove_suffix(1);
    if (!owner.empty()) {
      app.File.SetOwner(owner, static_cast<int16_t>(values.access_mode));
      if (app.File.Status() == 0) widgets::InformationMessage("The owner has been set.");
    }
  }
  // Reached on every path, including Cancel and a blank name.
  values.Wipe();
}

}  // namespace moldar::app
