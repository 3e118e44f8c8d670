#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/background.h"
#include "platform/ui/dialog.h"
#include "platform/ui/list_viewer.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/scroller.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

using testing::Cells;

TEST(Program, RunEndsOnQuitAndOnTheEndOfInput) {
  term::HeadlessTerminal t(40, 10);
  testing::TestApp app(t);
  app.PutEvent(Event::Command(cmQuit));
  app.Run();  // returns: the quit command ended the loop
  EXPECT_FALSE(app.InputClosed());
  t.Close();
  app.Run();
  EXPECT_TRUE(app.InputClosed());
  EXPECT_GT(t.Presents(), 0);
}

// Refuses to quit: the loop keeps going until the input ends.
class Stubborn : public testing::TestApp {
 public:
  using TestApp::TestApp;
  bool Valid(uint16_t command) override {
    if (command == cmQuit) ++asked;
    return command != cmQuit;
  }
  int asked = 0;
};

TEST(Program, QuitIsValidatedButTheEndOfInputIsNot) {
  term::HeadlessTerminal t(40, 10);
  Stubborn app(t);
  app.PutEvent(Event::Command(cmQuit));
  t.Close();
  app.Run();
  EXPECT_EQ(app.asked, 1);
}

TEST(Program, ResizeToTinyAndBackKeepsTheTreeWhole) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  auto owned_w = std::make_unique<Window>(Rect(10, 3, 60, 18), "Big");
  auto* w = owned_w.get();
  ScrollBar* v = w->StandardScrollBar(ScrollBarOption::kVertical);
  w->Make<ListViewer>(Rect(1, 1, 49, 14), 2, nullptr, v);
  app.InsertWindow(std::move(owned_w));
  auto owned_d = std::make_unique<Window>(Rect(0, 0, 16, 6), "Small");
  app.InsertWindow(std::move(owned_d));
  t.Resize(20, 5);
  t.Resize(1, 1);
  t.Resize(0, 0);
  t.Resize(20, 5);
  testing::Pump(t, app);
  EXPECT_EQ(app.Screen().Width(), 20);
  EXPECT_EQ(app.Screen().Height(), 5);
  EXPECT_EQ(t.Screen().Width(), 20);
  EXPECT_EQ(app.GetDesktop()->GetBounds(), Rect(0, 1, 20, 4));
  EXPECT_EQ(app.StatusLine()->GetBounds(), Rect(0, 4, 20, 5));
  // Keys and mouse on the tiny screen do no harm.
  t.PushKey(kKeyDown);
  testing::Click(t, {19, 4});
  testing::Drag(t, {3, 1}, {18, 3});
  t.Resize(80, 25);
  testing::Pump(t, app);
  EXPECT_EQ(app.GetDesktop()->GetBounds(), Rect(0, 1, 80, 24));
  EXPECT_EQ(Cells(t, 0, 24, 1), " ");
  // Windows stay at least their smallest size and inside the desktop's reach.
  for (View* v2 : app.GetDesktop()->Children()) {
    if (v2 == static_cast<View*>(app.GetDesktop()->GetBackground())) continue;
    EXPECT_GE(v2->Size().x, kMinWindowSize.x);
    EXPECT_LT(v2->Origin().x, 80);
  }
}

// A view whose grow mode leaves its size alone keeps that size while the
// screen is smaller than it (it is clipped), so it is whole again when the
// screen grows back: a dialog with its controls, and a fixed-width view that
// keeps to the right edge (like the clock on the menu bar row).
TEST(Program, ResizeKeepsTheSizeOfViewsThatDoNotGrow) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  auto owned_d = std::make_unique<Dialog>(Rect(13, 1, 66, 21), "Open File");
  auto* d = owned_d.get();  // 53 x 20, as tall as the desktop leaves room for
  ScrollBar* bar = d->Make<ScrollBar>(Rect(16, 8, 17, 18));
  app.InsertWindow(std::move(owned_d));
  auto* clock = app.Make<View>(Rect(74, 0, 80, 1));
  clock->grow_mode = GrowFlag::kLoX | GrowFlag::kHiX;
  for (auto [w, h] : {std::pair{60, 20}, {10, 4}, {1, 1}, {0, 0}, {80, 25}}) {
    t.Resize(w, h);
    testing::Pump(t, app);
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    EXPECT_EQ(d->Size(), (Point{53, 20}));
    EXPECT_EQ(bar->GetBounds(), Rect(16, 8, 17, 18));
    EXPECT_EQ(clock->Size(), (Point{6, 1}));
    EXPECT_EQ(clock->GetBounds().b.x, w);
  }
  EXPECT_EQ(d->GetBounds(), Rect(13, 1, 66, 21));
  EXPECT_EQ(Cells(t, 13, 21, 1), "╚");  // the bottom frame line is back in place
}

// Counts keys and mouse presses that reach it before anything else.
class FakeStatusLine : public View {
 public:
  explicit FakeStatusLine(const Rect& r) : View(r) { event_mask |= EventKind::kBroadcast; }
  void HandleEvent(Event& e) override {
    if (e.what == EventKind::kKeyDown && e.key.code == kKeyF10) {
      e = Event::Command(700);  // turns its key into a command, as a status line does
      ++keys;
    } else if (e.what == EventKind::kMouseDown) {
      ++presses;
      ClearEvent(e);
    } else if (e.what == EventKind::kBroadcast && e.message.command == cmIdle) {
      ++idles;
    }
  }
  int keys = 0, presses = 0, idles = 0;
};

class StatusApp : public Application {
 public:
  explicit StatusApp(term::HeadlessTerminal& t, Clock clock = SteadyClock()) : Application(t, std::move(clock)) {
    Init();
  }
  std::unique_ptr<View> InitStatusLine(const Rect& r) override {
    auto v = std::make_unique<FakeStatusLine>(Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y));
    status = v.get();
    return v;
  }
  FakeStatusLine* status = nullptr;
};

TEST(Program, StatusLineSeesKeysFirstAlsoInModalDialogs) {
  term::HeadlessTerminal t(40, 12);
  StatusApp app(t);
  ASSERT_EQ(app.StatusLine(), app.status);
  EXPECT_EQ(app.GetDesktop()->GetBounds(), Rect(0, 0, 40, 11));
  struct Ender : Dialog {
    Ender() : Dialog(Rect(0, 0, 30, 8), "E") {}
    void HandleEvent(Event& e) override {
      if (e.what == EventKind::kCommand && e.message.command == 700) {
        EndModal(cmOK);
        ClearEvent(e);
        return;
      }
      Dialog::HandleEvent(e);
    }
  };
  t.PushKey(kKeyF10);
  EXPECT_EQ(app.ExecuteDialog(std::make_unique<Ender>()), cmOK);
  EXPECT_EQ(app.status->keys, 1);
  testing::Click(t, {5, 11});
  testing::Click(t, {5, 5});
  testing::Pump(t, app);
  EXPECT_EQ(app.status->presses, 1);
  EXPECT_GT(app.status->idles, 0);
}

TEST(Program, IdleWorkRunsAlsoWhileInputKeepsComing) {
  testing::ManualClock clock;
  term::HeadlessTerminal t(40, 12);
  StatusApp app(t, clock.AsClock());
  // A view that moves the clock on every key, as a slow stream of typing.
  struct Tick : View {
    explicit Tick(testing::ManualClock* c) : View(Rect(0, 0, 0, 0)), clock(c) { options |= OptionFlag::kPreProcess; }
    void HandleEvent(Event& e) override {
      if (e.what == EventKind::kKeyDown) clock->now += 60;
    }
    testing::ManualClock* clock;
  };
  app.Make<Tick>(&clock);
  for (int i = 0; i < 10; ++i) t.PushKey(kKeyDown);
  Event e;
  for (int i = 0; i < 10; ++i) {
    app.GetEvent(e);
    ASSERT_EQ(e.what, EventKind::kKeyDown);
    app.HandleEvent(e);
  }
  // 600 ms of keys without a pause: the idle step ran every 100 ms or so.
  EXPECT_GE(app.status->idles, 4);
  EXPECT_LE(app.status->idles, 6);
}

TEST(Program, ScreenModeAsksTheTerminalForRowsAndTakesWhatItGets) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  EXPECT_EQ(app.ScreenMode(), kScreenColor80);
  app.SetScreenMode(app.ScreenMode() ^ kScreenFont8x8);
  EXPECT_EQ(app.ScreenMode(), kScreenColor80 | kScreenFont8x8);
  EXPECT_EQ(app.Screen().Height(), 50);
  EXPECT_EQ(app.GetDesktop()->Size().y, 48);
  testing::Pump(t, app);  // the terminal's own resize notice changes nothing more
  EXPECT_EQ(app.Screen().Height(), 50);
  // A terminal that does not honour the request keeps its size.
  t.honour_row_requests = false;
  app.SetScreenMode(kScreenColor80);
  EXPECT_EQ(app.ScreenMode(), kScreenColor80);
  EXPECT_EQ(app.Screen().Height(), 50);
  app.SetScreenMode(kScreenMonochrome);
  EXPECT_EQ(app.GetPaletteKind(), PaletteKind::kMonochrome);
  EXPECT_EQ(t.Mode(), term::DisplayMode::kMonochrome);
}

// A focused view with a cursor.
class Typist : public View {
 public:
  explicit Typist(const Rect& r) : View(r) {
    options |= OptionFlag::kSelectable;
    ShowCursor();
    SetCursor(2, 0);
  }
};

TEST(Program, CursorFollowsTheFocusedViewAndHidesWhenCovered) {
  term::HeadlessTerminal t(40, 12);
  testing::TestApp app(t);
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 20, 8), "T");
  auto* w = owned_w.get();
  auto* typist = w->Make<Typist>(Rect(1, 1, 19, 2));
  app.InsertWindow(std::move(owned_w));
  app.Flush();
  EXPECT_EQ(t.Cursor(), term::CursorShape::kUnderline);
  EXPECT_EQ(t.CursorPos(), (term::Point{3, 2}));
  typist->BlockCursor();
  app.Flush();
  EXPECT_EQ(t.Cursor(), term::CursorShape::kBlock);
  typist->HideCursor();
  app.Flush();
  EXPECT_EQ(t.Cursor(), term::CursorShape::kHidden);
  typist->ShowCursor();
  typist->SetCursor(40, 0);  // outside the view
  app.Flush();
  EXPECT_EQ(t.Cursor(), term::CursorShape::kHidden);
}

TEST(Program, DestroyedViewsGoAfterTheEventThatClosedThem) {
  term::HeadlessTerminal t(40, 12);
  testing::TestApp app(t);
  struct Watched : Window {
    explicit Watched(bool* gone_flag) : Window(Rect(0, 0, 20, 8), "W"), gone(gone_flag) {}
    ~Watched() override { *gone = true; }
    bool* gone;
  };
  bool gone = false;
  app.InsertWindow(std::make_unique<Watched>(&gone));
  app.PutEvent(Event::Command(cmClose));
  t.Close();
  app.Run();
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace moldar::ui
