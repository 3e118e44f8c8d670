/*
 * Lays out the page for one key segment and copies its settings between the controls and a
 * KeySegmentData. The constructor makes the controls and keeps pointers to the five that hold
 * values; SetValues fills them and GetValues reads them back in the same form, without checking.
 * The buttons just carry commands, which the code running the dialog has to act on.
 */
#include "dialogs/key_segment_dialog.h"

#include <string>

#include "dialogs/create_file_dialog.h"
#include "platform/ui/button.h"
#include "platform/ui/check_boxes.h"
#include "platform/ui/label.h"
#include "platform/ui/radio_buttons.h"
#include "views/help_contexts.h"
#include "widgets/range_input_line.h"

namespace moldar::dialogs {
// The number goes into the title as passed, with no 1 added: segment 2 gives "Key Segment #2".
KeySegmentDialog::KeySegmentDialog(int segment)
    : Dialog(ui::Rect(11, 0, 68, 20), "Key Segment #" + std::to_string(segment)), segment_(segment) {
  help_ctx = views::kKeySegmentDialogHelpContext;
  // The order of the labels is part of the data: SetValues and GetValues pass the group's value
  // through as key_type_index, so a new label in the middle would shift the meaning of existing
  // values.
  key_type_ = Make<ui::RadioButtons>(
      ui::Rect(3, 2, 24, 16),
      std::vector<std::string>{"String", "Integer", "Float", "Date", "Time", "Decimal", "Money", "Logical", "Numeric",
                               "BFloat", "LString", "ZString", "Unsigned Binary", "Auto Increment"});
  Make<ui::Label>(ui::Rect(3, 1, 12, 2), "Key ~T~ype", key_type_);
  // Here too the label order matters, as the group's value is used unchanged as attribute_set.
  attributes_ = Make<ui::CheckBoxes>(ui::Rect(26, 2, 54, 9),
                                     std::vector<std::string>{"Duplicate", "Modifiable", "Null", "Segmented",
                                                              "Alt Collating Sequence", "Descending", "Manual"});
  Make<ui::Label>(ui::Rect(26, 1, 41, 2), "Key ~A~ttributes", attributes_);

  position_ = Make<widgets::RangeInputLine>(ui::Rect(38, 10, 44, 11), 4, 1, 4096, "Position");
  position_->AcceptOutOfRange = true;
  Make<ui::Label>(ui::Rect(26, 10, 35, 11), "Po~s~ition", position_);
  key_length_ = Make<widgets::RangeInputLine>(ui::Rect(38, 12, 44, 13), 4, 1, 4096, "Key Length");
  key_length_->AcceptOutOfRange = true;
  Make<ui::Label>(ui::Rect(26, 12, 37, 13), "Key ~L~ength", key_length_);
  // AcceptOutOfRange is not set here, unlike on the two lines above.
  null_value_ = Make<widgets::RangeInputLine>(ui::Rect(38, 14, 44, 15), 4, 0, 255, "Null Value");
  Make<ui::Label>(ui::Rect(26, 14, 37, 15), "Null ~V~alue", null_value_);

  Make<ui::Button>(ui::Rect(2, 17, 10, 19), "O~K~", ui::cmOK, ui::ButtonFlag::kNormal);
  Make<ui::Button>(ui::Rect(12, 17, 24, 19), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  Make<ui::Button>(ui::Rect(26, 17, 40, 19), "~N~ext Key", cmDefineKeys, ui::ButtonFlag::kDefault);
  Make<ui::Button>(ui::Rect(42, 17, 56, 19), "~P~rev Key", cmPrevKey, ui::ButtonFlag::kNormal);
  key_type_->Select();
}

void KeySegmentDialog::SetValues(const KeySegmentData& data) {
  key_type_->SetValue(data.key_type_index);
  attributes_->SetValue(data.attribute_set);
  position_->SetNumber(data.position);
  key_length_->SetNumber(data.key_length);
  null_value_->SetNumber(data.null_value);
}

void KeySegmentDialog::GetValues(KeySegmentData& data) const {
  data.key_type_index = key_type_->Value();
  data.attribute_set = attributes_->Value();
  data.position = position_->Number();
  data.key_length = key_length_->Number();
  data.null_value = null_value_->Number();
}

}  // namespace moldar::dialogs
