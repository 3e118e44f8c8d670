// KeySegmentDialog: the page of key segment n of the Create command
// ("Key Segment #n", 57 x 20 at column 11 of the desktop): key type,
// attributes, position, key length and null value, and the buttons
// "O~K~" (cmOK), "~C~ancel", "~N~ext Key" (cmYes, default) and
// "~P~rev Key" (cmNo).
//
// Every button but Cancel checks the number lines: the null value must lie
// in 0-255; a position or key length outside 1-4096 is reported and then
// accepted.
#pragma once

#include <cstdint>

#include "dialogs/create_file_data.h"
#include "platform/ui/dialog.h"

namespace moldar::widgets {
class RangeInputLine;
}

namespace moldar::ui {
class CheckBoxes;
class RadioButtons;
}  // namespace moldar::ui

namespace moldar::dialogs {

class KeySegmentDialog : public ui::Dialog {
 public:
  explicit KeySegmentDialog(int segment);

  int Segment() const { return segment_; }
  void SetValues(const KeySegmentData& data);
  void GetValues(KeySegmentData& data) const;

  ui::RadioButtons* KeyTypeButtons() const { return key_type_; }
  widgets::RangeInputLine* PositionLine() const { return position_; }
  widgets::RangeInputLine* KeyLengthLine() const { return key_length_; }
  widgets::RangeInputLine* NullValueLine() const { return null_value_; }

 private:
  int segment_;
  ui::RadioButtons* key_type_;
  ui::CheckBoxes* attributes_;
  widgets::RangeInputLine* position_;
  widgets::RangeInputLine* key_length_;
  widgets::RangeInputLine* null_value_;
};

}  // namespace moldar::dialogs
