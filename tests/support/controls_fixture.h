// Driving dialogs and their controls on a headless terminal: a fixture on
// the shared headless application.
#pragma once

#include <memory>
#include <string>

#include "platform/term/headless_terminal.h"
#include "platform/term/screen_buffer.h"
#include "platform/text/utf8.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/keys.h"
#include "support/headless_screen.h"

namespace moldar::ui::testing {

// A fixture with an 80x25 screen and the application on it.
class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() : t_(80, 25), app_(t_) {}

  // Inserts a dialog into the desktop without running it (so that its
  // drawing can be read) and shows the screen.
  template <class D>
  D* Show(std::unique_ptr<D> dialog) {
    D* shown = app_.InsertWindow(std::move(dialog));
    app_.Flush();
    return shown;
  }
  // Handles everything queued, then shows the screen.
  void Pump() { testing::Pump(t_, app_); }
  // Queues key presses.
  void Key(uint16_t code, uint8_t shift = 0) { t_.PushKey(code, shift); }
  void Type(const std::string& utf8) { t_.PushText(utf8); }
  void Click(Point screen, bool double_click = false) {
    testing::Click(t_, screen);
    if (double_click) testing::Click(t_, screen);
  }
  // Runs a dialog modally over the queued input (the end of the input
  // cancels it, so a test that goes wrong cannot hang).
  uint16_t Run(std::unique_ptr<View> dialog) {
    t_.Close();
    uint16_t result = app_.ExecuteDialog(std::move(dialog));
    View::FlushDestroyed();
    return result;
  }
  // The same for a dialog the test holds and reads afterwards.
  uint16_t Run(View& dialog) {
    t_.Close();
    uint16_t result = app_.ExecuteDialog(dialog);
    View::FlushDestroyed();
    return result;
  }

  // UTF-8 text of cells x..x+n-1 of screen row y.
  std::string Cells(int x, int y, int n) const { return testing::Cells(t_, x, y, n); }
  uint8_t Attr(int x, int y) const { return AttrAt(t_, x, y); }
  // The application palette's attribute of a dialog palette entry.
  uint8_t DialogAttr(int entry) const {
    return static_cast<uint8_t>(StandardAppPalette(PaletteKind::kColor)[kAppDialogBase + entry - 2]);
  }

  term::HeadlessTerminal t_;
  TestApp app_;
};

}  // namespace moldar::ui::testing
