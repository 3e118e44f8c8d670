// OpenFileDialog: the file dialog that picks an existing record-manager
// file, 53 x 20, with an "~O~pen" and a "~C~ancel" button, and on request
// an owner line (option bit 0) and the five open modes (option bit 1).
//
// The owner line shows one '*' for each character typed: the owner name
// protects the file like a password and is never shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dialogs/file_dialog.h"
#include "record_manager.h"

namespace moldar::ui {
class InputLine;
class RadioButtons;
}  // namespace moldar::ui

namespace moldar::dialogs {

enum OpenFileOption : uint16_t {
  kOwnerLineOption = 0x0001,
  kOpenModeOption = 0x0002,
};

// The open modes in button order, as the record manager's Open takes them.
inline constexpr std::array<int16_t, 5> kOpenModeValues = {RM_MODE_NORMAL, RM_MODE_ACCELERATED, RM_MODE_READ_ONLY,
                                                           RM_MODE_VERIFY, RM_MODE_EXCLUSIVE};

class OpenFileDialog : public FileDialog {
 public:
  OpenFileDialog(std::string_view wildcard, std::string title, uint16_t dialog_options);

  // The chosen mode's value (0 without the mode buttons).
  int16_t OpenMode() const;
  // The owner line's text without leading and trailing blanks and control
  // characters ("" without the owner line).
  std::string OwnerName() const;

  ui::InputLine* OwnerLine() const { return owner_line_; }
  ui::RadioButtons* ModeButtons() const { return mode_buttons_; }

 private:
  ui::InputLine* owner_line_ = nullptr;
  ui::RadioButtons* mode_buttons_ = nullptr;
};

}  // namespace moldar::dialogs
