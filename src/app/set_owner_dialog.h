// Set Owner (command 150): asks for the owner name and the access mode
// that protect the open file, and hands them to the file object.
//
// The owner line shows '*' for every character typed, offers no history,
// and is wiped when the dialog goes; the values that carried the name are
// wiped after use, and the confirmation never repeats it.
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

// What the dialog asks. The name lives in a fixed buffer of its own (the
// owner line's 8 bytes of UTF-8 and a NUL), never in storage that could be
// moved or freed with a copy of it left behind.
struct SetOwnerValues {
  std::array<char, RM_MAX_OWNER_NAME + 1> owner{};
  uint16_t access_mode = 0;  // 0..3, kAccessModes

  std::string_view Owner() const;
  // Takes at most RM_MAX_OWNER_NAME bytes.
  void SetOwner(std::string_view name);
  // Overwrites the name so that it does not stay in memory.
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

  // Shows the values (the name selected, so that typing replaces it).
  void SetValues(const SetOwnerValues& values);
  // Reads the controls into values, the name straight from the line.
  void GetValues(SetOwnerValues& values) const;

  SecretInputLine* OwnerLine() const { return owner_line_; }
  ui::RadioButtons* AccessModes() const { return modes_; }

 private:
  SecretInputLine* owner_line_ = nullptr;
  ui::RadioButtons* modes_ = nullptr;
};

// Command 150. Nothing happens on Cancel or an owner name of blanks only.
void SetOwnerCommand(UtilityApp& app);

}  // namespace moldar::app
