// Button: a labelled face with a shadow that issues a command when pressed.
//
// The face fills all but the last column and the last row, which hold the
// shadow; the title ("~X~" hot key) is centred on the face's middle row
// (ButtonFlag::kLeftJustify puts it one column in). A press draws the face one column to
// the right, without shadow.
//
// Pressing: a click released on the button, Space while it is focused,
// Alt plus its hot key anywhere in the dialog, the plain hot key when the
// focused control does not take the key itself, and Enter (the dialog
// broadcasts cmDefault) while it is the default button. The button that
// has ButtonFlag::kDefault is the default one except while another button has the
// focus: a focused button takes the default role (cmGrabDefault) and gives
// it back when the focus leaves it (cmReleaseDefault).
//
// Pressed, the button puts its command as a command event (info: the
// button) for the program's next turn, or with ButtonFlag::kBroadcast sends it at once
// as a broadcast to its owner. It is disabled, drawn grey and deaf to
// presses while its command is not in the enabled command set.
//
// Palette (8 entries, into a dialog's 10, 11, 12, 13, 14, 14, 14, 15):
// normal, default, focused and disabled text; normal, default and focused
// hot key; shadow.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace moldar::ui {

enum class ButtonFlag : uint8_t {
  kNormal = 0x00,
  kDefault = 0x01,
  kLeftJustify = 0x02,
  kBroadcast = 0x04,
};
constexpr bool EnableFlagSet(ButtonFlag) { return true; }
using ButtonFlags = FlagSet<ButtonFlag>;

class Button : public View {
 public:
  // title is UTF-8 with "~X~" markup.
  Button(const Rect& bounds, std::string title, uint16_t command, ButtonFlags flags);

  const std::string& Title() const { return title_; }
  uint16_t Command() const { return command_; }
  ButtonFlags Options() const { return flags_; }
  // Whether Enter presses this button now.
  bool IsDefault() const { return am_default_; }

  // Issues the command (see above). Does nothing while disabled.
  virtual void Press();
  // Takes (true) or gives back (false) the default role for a button
  // without ButtonFlag::kDefault.
  void MakeDefault(bool enable);

  void Draw() override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  std::string_view GetPalette() const override;

 private:
  void DrawState(bool down);

  std::string title_;
  uint16_t command_;
  ButtonFlags flags_;
  bool am_default_;
};

}  // namespace moldar::ui
