// Dialog: a grey, movable window meant to run modally. Esc gives cmCancel,
// Enter broadcasts cmDefault (the default button answers it), and the
// commands cmOK, cmCancel, cmYes and cmNo end the modal run. Valid(cmCancel)
// always agrees, so a dialog can always be cancelled; any other ending asks
// every control.
#pragma once

#include <memory>

#include "platform/ui/window.h"

namespace moldar::ui {

class Dialog : public Window {
 public:
  Dialog(const Rect& bounds, std::string title);

  void HandleEvent(Event& event) override;
  bool Valid(uint16_t command) override;
  std::string_view GetPalette() const override;
};

// A dialog of the given size, centred in whatever it is inserted into (the
// desktop, when it is run).
std::unique_ptr<Dialog> MakeCenteredDialog(Point size, std::string title);

}  // namespace moldar::ui
