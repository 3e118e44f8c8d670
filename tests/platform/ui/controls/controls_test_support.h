// Driving dialogs and their controls on a headless terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/term/headless_terminal.h"
#include "platform/term/screen_buffer.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/keys.h"

namespace moldar::ui::testing {

// An application whose desktop covers rows 1..h-2 (one-row stand-ins for
// the menu bar and the status line).
class ControlsApp : public Application {
 public:
  explicit ControlsApp(term::HeadlessTerminal& t) : Application(t) { Init(); }
  std::unique_ptr<View> InitMenuBar(const Rect& r) override {
    return std::make_unique<View>(Rect(r.a.x, r.a.y, r.b.x, r.a.y + 1));
  }
  std::unique_ptr<View> InitStatusLine(const Rect& r) override {
    return std::make_unique<View>(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y));
  }
};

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
  void Pump() {
    for (int guard = 0; guard < 100000; ++guard) {
      Event e;
      app_.GetEvent(e);
      if (e.what == EventKind::kNothing) {
        if (t_.HasPendingInput()) continue;
        app_.GetEvent(e);  // events views put while handling
        if (e.what == EventKind::kNothing) break;
      }
      app_.HandleEvent(e);
      View::FlushDestroyed();
    }
    app_.Flush();
  }
  // Queues key presses.
  void Key(uint16_t code, uint8_t shift = 0) { t_.PushKey(code, shift); }
  void Type(const std::string& utf8) { t_.PushText(utf8); }
  void Click(Point screen, bool double_click = false) {
    t_.PushMouse(term::MouseAction::kDown, screen, term::kLeftButton);
    t_.PushMouse(term::MouseAction::kUp, screen, 0);
    if (double_click) {
      t_.PushMouse(term::MouseAction::kDown, screen, term::kLeftButton);
      t_.PushMouse(term::MouseAction::kUp, screen, 0);
    }
  }
  // Runs a dialog modally over the queued input (the end of the input
  // cancels it, so a test that goes wrong cannot hang).
  uint16_t Run(std::unique_ptr<View> dialog, void* data = nullptr) {
    t_.Close();
    uint16_t result = app_.ExecuteDialog(std::move(dialog), data);
    View::FlushDestroyed();
    return result;
  }

  // UTF-8 text of cells x..x+n-1 of screen row y.
  std::string Cells(int x, int y, int n) const {
    std::string out;
    for (int i = 0; i < n; ++i) term::AppendUtf8(out, t_.Screen().At(x + i, y).ch);
    return out;
  }
  uint8_t Attr(int x, int y) const { return t_.Screen().At(x, y).attr; }
  // The application palette's attribute of a dialog palette entry.
  uint8_t DialogAttr(int entry) const {
    return static_cast<uint8_t>(StandardAppPalette(PaletteKind::kColor)[kAppDialogBase + entry - 2]);
  }

  term::HeadlessTerminal t_;
  ControlsApp app_;
};

}  // namespace moldar::ui::testing
