// CreateFileDialog: the file page of the Create command (79 x 17, centred,
// "Create File"): file name and alternate collating sequence file (with
// history lists 1 and 2), page size, record size, preallocation, file
// flags and free space, and the buttons "Cr~e~ate" (cmOK, default),
// "~C~ancel" and "Define ~K~eys" (cmYes).
//
// Cancel and Define Keys leave without checking the page; Create first
// checks the number lines (record size 1-4096, preallocation 0-1000).
#pragma once

#include <cstdint>

#include "dialogs/create_file_data.h"
#include "platform/ui/dialog.h"

namespace moldar::widgets {
class RangeInputLine;
}

namespace moldar::ui {
class CheckBoxes;
class InputLine;
class RadioButtons;
}  // namespace moldar::ui

namespace moldar::dialogs {

// The history list of alternate collating sequence files.
inline constexpr uint8_t kCollatingFileHistory = 2;
// Names the record manager can carry.
inline constexpr int kCreateNameLength = 255;

enum : uint16_t {
  cmDefineKeys = 12,  // also the key pages' Next Key
  cmPrevKey = 13,
};

class CreateFileDialog : public ui::Dialog {
 public:
  CreateFileDialog();

  void SetValues(const CreateFileData& data);
  void GetValues(CreateFileData& data) const;

  ui::InputLine* FileNameLine() const { return file_name_; }
  widgets::RangeInputLine* RecordSizeLine() const { return record_size_; }
  widgets::RangeInputLine* PreallocationLine() const { return preallocation_; }

  bool Valid(uint16_t command) override;

 private:
  ui::InputLine* file_name_;
  ui::InputLine* collating_file_;
  ui::RadioButtons* page_size_;
  widgets::RangeInputLine* record_size_;
  widgets::RangeInputLine* preallocation_;
  ui::CheckBoxes* file_flags_;
  ui::RadioButtons* free_space_;
};

}  // namespace moldar::dialogs
