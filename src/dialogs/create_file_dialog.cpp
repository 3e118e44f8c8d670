/*
 * Lays out the page that asks for a new file's name and parameters, and moves its values to and
 * from a CreateFileData. The constructor builds the controls, SetValues fills them before the
 * dialog runs, and GetValues reads them afterwards. Valid decides which buttons may close the page
 * with unchecked input. Choices travel as plain positions and bits, so the order of the option
 * texts is part of the data format.
 */
#include "dialogs/create_file_dialog.h"

#include "dialogs/file_dialog.h"
#include "platform/ui/button.h"
#include "platform/ui/check_boxes.h"
#include "platform/ui/history.h"
#include "platform/ui/input_line.h"
#include "platform/ui/label.h"
#include "platform/ui/radio_buttons.h"
#include "views/help_contexts.h"
#include "widgets/range_input_line.h"

namespace moldar::dialogs {
CreateFileDialog::CreateFileDialog() : Dialog(ui::Rect(0, 0, 79, 17), "Create File") {
  help_ctx = views::kCreateDialogHelpContext;
  options |= ui::OptionFlag::kCentered;
  // The line is made first because its history list and label are both given a pointer to it; the
  // other labelled controls follow the same order.
  file_name_ = Make<ui::InputLine>(ui::Rect(2, 2, 42, 3), kCreateNameLength);
  Make<ui::History>(ui::Rect(42, 2, 45, 3), file_name_, kFileNameHistory);
  Make<ui::Label>(ui::Rect(2, 1, 21, 2), "File ~N~ame and Path", file_name_);

  collating_file_ = Make<ui::InputLine>(ui::Rect(2, 5, 42, 6), kCreateNameLength);
  Make<ui::History>(ui::Rect(42, 5, 45, 6), collating_file_, kCollatingFileHistory);
  Make<ui::Label>(ui::Rect(2, 4, 26, 5), "Alt Co~l~lating Sequence ", collating_file_);

  // The position of a button is the index PageSizeFor turns into bytes, so the texts must stay in
  // steps of 512 from the first: the third, index 2, is 1536.
  page_size_ = Make<ui::RadioButtons>(ui::Rect(2, 8, 18, 16),
                                      std::vector<std::string>{" 512 Bytes", "1024 Bytes", "1536 Bytes", "2048 Bytes",
                                                               "2560 Bytes", "3072 Bytes", "3584 Bytes", "4096 Bytes"});
  Make<ui::Label>(ui::Rect(2, 7, 12, 8), "~P~age Size", page_size_);

  record_size_ = Make<widgets::RangeInputLine>(ui::Rect(33, 7, 39, 8), 4, 1, 4096, "Record Size");
  Make<ui::Label>(ui::Rect(20, 7, 32, 8), "~R~ecord Size", record_size_);
  preallocation_ = Make<widgets::RangeInputLine>(ui::Rect(33, 9, 39, 10), 4, 0, 1000, "PreAllocate");
  Make<ui::Label>(ui::Rect(20, 9, 32, 10), "Pre~A~llocate", preallocation_);

  // The n-th box, counted from 0, is bit n of file_flag_set, which kFileFlagBoxes decodes;
  // reordering the texts alone would set the wrong flags.
  file_flags_ = Make<ui::CheckBoxes>(
      ui::Rect(47, 2, 76, 6),
      std::vector<std::string>{"Variable Length Records", "Blank Truncation", "Data Compression", "Key Only"});
  Make<ui::Label>(ui::Rect(47, 1, 58, 2), "File ~F~lags", file_flags_);
  // The button's position is the index into kFreeSpaceFlags.
  free_space_ =
      Make<ui::RadioButtons>(ui::Rect(47, 8, 57, 12), std::vector<std::string>{" 0 %", "10 %", "20 %", "30 %"});
  Make<ui::Label>(ui::Rect(47, 7, 59, 8), "Free ~S~pace", free_space_);

  Make<ui::Button>(ui::Rect(27, 14, 39, 16), "Cr~e~ate", ui::cmOK, ui::ButtonFlag::kDefault);
  Make<ui::Button>(ui::Rect(42, 14, 54, 16), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  Make<ui::Button>(ui::Rect(57, 14, 74, 16), "Define ~K~eys", cmDefineKeys, ui::ButtonFlag::kNormal);
  file_name_->Select();
}

void CreateFileDialog::SetValues(const CreateFileData& data) {
  file_name_->SetText(data.file_name);
  collating_file_->SetText(data.collating_file_name);
  page_size_->SetValue(data.page_size_index);
  record_size_->SetNumber(data.record_size);
  preallocation_->SetNumber(data.preallocation);
  file_flags_->SetValue(data.file_flag_set);
  free_space_->SetValue(data.free_space_index);
  // Done after SetText so that the name just filled in is what gets selected.
  file_name_->SelectAll(true);
}

// Also called after Cancel and Define Keys, which skip the checks, so the numbers read here can be
// out of range.
void CreateFileDialog::GetValues(CreateFileData& data) const {
  data.file_name = file_name_->Text();
  data.collating_file_name = collating_file_->Text();
  data.page_size_index = page_size_->Value();
  data.record_size = record_size_->Number();
  data.preallocation = preallocation_->Number();
  data.file_flag_set = file_flags_->Value();
  data.free_space_index = free_space_->Value();
}

bool CreateFileDialog::Valid(uint16_t command) {
  // Define Keys must pass unchecked because a new session starts with record size 0, below the
  // minimum of 1; otherwise the size would have to be entered before any key. The value is checked
  // later, when Create sends cmOK and the base class does the validation.
  if (command == ui::cmCancel || command == cmDefineKeys) return true;
  return Dialog::Valid(command);
}

}  // namespace moldar::dialogs
