// Helpers for driving the windowing layer on a headless terminal.
#pragma once

#include <string>

#include "platform/term/headless_terminal.h"
#include "platform/text/utf8.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"
#include "platform/ui/keys.h"
#include "platform/ui/window.h"

namespace moldar::ui::testing {

// A clock the test moves by hand.
struct ManualClock {
  int64_t now = 1000;
  Clock AsClock() {
    return [this] { return now; };
  }
};

// An application on a headless terminal with a one-row "menu bar" and
// "status line" placeholder so that the desktop covers rows 1..h-2.
class TestApp : public Application {
 public:
  explicit TestApp(term::HeadlessTerminal& t, Clock clock = SteadyClock(), bool bars = true)
      : Application(t, std::move(clock)), bars_(bars) {
    Init();
  }
  std::unique_ptr<View> InitMenuBar(const Rect& r) override {
    if (!bars_) return nullptr;
    auto v = std::make_unique<View>(Rect(r.a.x, r.a.y, r.b.x, r.a.y + 1));
    v->grow_mode = GrowFlag::kHiX;
    return v;
  }
  std::unique_ptr<View> InitStatusLine(const Rect& r) override {
    if (!bars_) return nullptr;
    auto v = std::make_unique<View>(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y));
    v->grow_mode = GrowFlag::kLoY | GrowFlag::kHiX | GrowFlag::kHiY;
    return v;
  }

 private:
  bool bars_;
};

inline void Click(term::HeadlessTerminal& t, Point p) {
  t.PushMouse(term::MouseAction::kDown, p, term::kLeftButton);
  t.PushMouse(term::MouseAction::kUp, p, 0);
}

inline void Drag(term::HeadlessTerminal& t, Point from, Point to) {
  t.PushMouse(term::MouseAction::kDown, from, term::kLeftButton);
  t.PushMouse(term::MouseAction::kMove, to, term::kLeftButton);
  t.PushMouse(term::MouseAction::kUp, to, 0);
}

// Runs the program over everything queued, then ends it.
inline void RunQueued(term::HeadlessTerminal& t, Program& app) {
  t.Close();
  app.Run();
}

// Dispatches queued input without ending the program: handles events until
// the terminal and the program's queue are both empty.
inline void Pump(term::HeadlessTerminal& t, Program& app) {
  for (int guard = 0; guard < 10000; ++guard) {
    Event e;
    app.GetEvent(e);
    if (e.what == EventKind::kNothing && !t.HasPendingInput()) {
      // One more round for events views put while handling.
      app.GetEvent(e);
      if (e.what == EventKind::kNothing) break;
    }
    app.HandleEvent(e);
    View::FlushDestroyed();
    if (app.InputClosed()) break;
  }
  app.Flush();
}

inline std::string Row(const term::HeadlessTerminal& t, int y) { return t.RowText(y); }

// UTF-8 text of cells x..x+n-1 of row y.
inline std::string Cells(const term::HeadlessTerminal& t, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) text::AppendUtf8(out, t.Screen().At(x + i, y).ch);
  return out;
}

inline uint8_t AttrAt(const term::HeadlessTerminal& t, int x, int y) { return t.Screen().At(x, y).attr; }

}  // namespace moldar::ui::testing
