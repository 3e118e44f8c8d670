// Set Owner (command 150): asks for the owner name and the access mode
// that protect the open file, and hands them to the file object.
//
// The owner line shows '*' for every character typed, offers no history,
// and is wiped when the dialog goes; the data record that carried the name
// is wiped after use, and the confirmation never repeats it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/ui/dialog.h"
#include "platform/ui/input_line.h"
#include "record_manager.h"

namespace moldar::ui {
class RadioButtons;
}

namespace moldar::app {

class UtilityApp;

inline constexpr int kMaxOwnerName = RM_MAX_OWNER_NAME;

// The dialog's data record: the owner line's 8 characters and a NUL, then
// the access mode (0..3) as a 16-bit number, packed as the controls take
// them.
struct SetOwnerData {
  std::array<uint8_t, kMaxOwnerName + 1 + sizeof(uint16_t)> bytes{};

  std::string_view Owner() const;
  uint16_t AccessMode() const;
  void SetAccessMode(uint16_t mode);
  // Overwrites every byte so that the name does not stay in memory.
  void Wipe();
};

// An input line for a secret: masked, and wiped when it is destroyed.
class SecretInputLine : public ui::InputLine {
 public:
  SecretInputLine(const ui::Rect& bounds, int max_len);
  ~SecretInputLine() override;
};

class SetOwnerDialog : public ui::Dialog {
 public:
  static constexpr const char* kAccessModes[] = {"Owner required", "Read Only without Owner", "Owner Reqired / Encrypt",
                                                 "Read Only / Encrypt"};

  SetOwnerDialog();

  SecretInputLine* OwnerLine() const { return owner_line_; }
  ui::RadioButtons* AccessModes() const { return modes_; }

 private:
  SecretInputLine* owner_line_ = nullptr;
  ui::RadioButtons* modes_ = nullptr;
};

// Command 150. Nothing happens on Cancel or an owner name of blanks only.
void SetOwnerCommand(UtilityApp& app);

}  // namespace moldar::app
