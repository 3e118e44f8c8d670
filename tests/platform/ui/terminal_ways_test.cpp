// What the layer does for the terminal's own ways: suspending to the shell
// and back, a screen that shrinks and grows back, and tiling windows that
// cannot be as small as their tiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/background.h"
#include "platform/ui/dialog.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

// Takes Ctrl-Z as its own key (as an editor's undo does).
class CtrlZTaker : public Window {
 public:
  explicit CtrlZTaker(const Rect& r) : Window(r, "Editor") {}
  void HandleEvent(Event& e) override {
    if (e.what == EventKind::kKeyDown && e.key.code == kKeyCtrlZ) {
      ++taken;
      ClearEvent(e);
      return;
    }
    Window::HandleEvent(e);
  }
  int taken = 0;
};

TEST(Suspend, CtrlZNobodyTakesAndTheCommandSuspendAndTheScreenIsDrawnAgain) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  app.InsertWindow(std::make_unique<Window>(Rect(5, 2, 40, 12), "Plain"));
  t.PushKey(kKeyCtrlZ);
  testing::RunQueued(t, app);
  EXPECT_EQ(t.Suspends(), 1);
  EXPECT_EQ(testing::Cells(t, 5, 3, 1), "╔");  // the window is on the screen again

  term::HeadlessTerminal t2(80, 25);
  testing::TestApp app2(t2);
  app2.PutEvent(Event::Command(cmSuspend));
  testing::RunQueued(t2, app2);
  EXPECT_EQ(t2.Suspends(), 1);
}

TEST(Suspend, AViewThatTakesCtrlZKeepsItAndInADialogItStillSuspends) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  auto* editor = app.InsertWindow(std::make_unique<CtrlZTaker>(Rect(0, 0, 40, 10)));
  t.PushKey(kKeyCtrlZ);
  testing::RunQueued(t, app);
  EXPECT_EQ(editor->taken, 1);
  EXPECT_EQ(t.Suspends(), 0);

  // In a modal dialog the key that nobody takes reaches the program too.
  term::HeadlessTerminal t2(80, 25);
  testing::TestApp app2(t2);
  t2.PushKey(kKeyCtrlZ);
  t2.PushKey(kKeyEsc);
  t2.Close();
  EXPECT_EQ(app2.ExecuteDialog(std::make_unique<Dialog>(Rect(10, 5, 50, 15), "Ask")), cmCancel);
  EXPECT_EQ(t2.Suspends(), 1);
}

TEST(Suspend, ATerminalWithoutJobControlLeavesTheProgramAsItWas) {
  term::HeadlessTerminal t(80, 25);
  t.can_suspend = false;
  testing::TestApp app(t);
  auto* w = app.InsertWindow(std::make_unique<Window>(Rect(5, 2, 40, 12), "Plain"));
  t.PushKey(kKeyCtrlZ);
  testing::RunQueued(t, app);
  EXPECT_EQ(t.Suspends(), 0);
  EXPECT_FALSE(app.Suspend());
  EXPECT_EQ(w->GetBounds(), Rect(5, 2, 40, 12));
}

// A window of fixed width, like a buffer dump.
class FixedWidth : public Window {
 public:
  FixedWidth(const Rect& r, int width) : Window(r, "Fixed"), width_(width) {}
  void SizeLimits(Point& min, Point& max) const override {
    Window::SizeLimits(min, max);
    min.x = max.x = width_;
  }

 private:
  int width_;
};

TEST(ScreenResize, WindowsAreBackInTheirOwnPlacesAfterTheScreenShrankAndGrew) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  const std::vector<Rect> homes = {Rect(3, 1, 41, 13), Rect(50, 10, 80, 23), Rect(0, 0, 17, 6), Rect(61, 2, 77, 9)};
  std::vector<Window*> windows;
  for (const Rect& r : homes) {
    windows.push_back(app.InsertWindow(std::make_unique<Window>(r, "W")));
  }
  auto* fixed = app.InsertWindow(std::make_unique<FixedWidth>(Rect(1, 4, 76, 20), 75));
  const std::pair<int, int> sizes[] = {{79, 24}, {60, 20}, {33, 11}, {20, 5}, {1, 1}, {47, 30}, {80, 25}};
  for (auto [w, h] : sizes) {
    t.Resize(w, h);
    testing::Pump(t, app);
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const Rect desk = app.GetDesktop()->GetExtent();
    for (Window* win : windows) {
      // Within the desktop while it has room, never below the smallest size.
      EXPECT_GE(win->Size().x, kMinWindowSize.x);
      EXPECT_GE(win->Size().y, kMinWindowSize.y);
      if (desk.Width() >= win->Home().Width()) {
        EXPECT_LE(win->GetBounds().b.x, desk.b.x);
      }
      if (desk.Height() >= win->Home().Height()) {
        EXPECT_LE(win->GetBounds().b.y, desk.b.y);
      }
      EXPECT_GE(win->Origin().x, 0);
      EXPECT_GE(win->Origin().y, 0);
    }
    EXPECT_EQ(fixed->Size().x, 75);
  }
  for (size_t i = 0; i < homes.size(); ++i) EXPECT_EQ(windows[i]->GetBounds(), homes[i]) << i;
  EXPECT_EQ(fixed->GetBounds(), Rect(1, 4, 76, 20));
}

TEST(ScreenResize, AZoomedWindowFillsTheDesktopAndAWindowPlacedWhileSmallKeepsItsNewPlace) {
  term::HeadlessTerminal t(80, 25);
  testing::TestApp app(t);
  auto* zoomed = app.InsertWindow(std::make_unique<Window>(Rect(4, 4, 30, 12), "Zoomed"));
  zoomed->Zoom();
  ASSERT_EQ(zoomed->GetBounds(), Rect(0, 0, 80, 23));
  auto* moved = app.InsertWindow(std::make_unique<Window>(Rect(40, 10, 70, 20), "Moved"));
  t.Resize(50, 15);
  testing::Pump(t, app);
  EXPECT_EQ(zoomed->GetBounds(), Rect(0, 0, 50, 13));
  EXPECT_EQ(moved->GetBounds(), Rect(20, 3, 50, 13));
  moved->MoveTo(2, 1);  // placed by the user while the screen is small
  t.Resize(100, 30);
  testing::Pump(t, app);
  EXPECT_EQ(zoomed->GetBounds(), Rect(0, 0, 100, 28));
  EXPECT_EQ(moved->GetBounds(), Rect(2, 1, 32, 11));
  zoomed->Zoom();  // back to the size it had before it was zoomed
  EXPECT_EQ(zoomed->GetBounds(), Rect(4, 4, 30, 12));
}

TEST(TileFit, WindowsThatCannotNarrowGetFewerColumnsAndStayOnTheDesktop) {
  struct Case {
    int fixed_width;
    int count;
  } cases[] = {{75, 2}, {75, 3}, {41, 2}, {41, 4}, {30, 5}, {90, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fixed_width) + " x" + std::to_string(c.count));
    term::HeadlessTerminal t(80, 25);
    testing::TestApp app(t);
    std::vector<Window*> ws;
    for (int i = 0; i < c.count; ++i) {
      auto made = std::make_unique<FixedWidth>(Rect(i, i, i + c.fixed_width, i + 8), c.fixed_width);
      made->options |= OptionFlag::kTileable;
      auto* w = app.InsertWindow(std::move(made));
      ws.push_back(w);
    }
    app.PutEvent(Event::Command(cmTile));
    testing::Pump(t, app);
    const Rect desk = app.GetDesktop()->GetExtent();
    for (Window* w : ws) {
      EXPECT_EQ(w->Size().x, c.fixed_width);
      EXPECT_GE(w->Origin().x, 0);
      if (c.fixed_width <= desk.Width()) {
        EXPECT_LE(w->GetBounds().b.x, desk.b.x);
      }
      EXPECT_LE(w->GetBounds().b.y, desk.b.y);
    }
    // Side by side only where two fit.
    if (c.count == 2) {
      EXPECT_EQ(ws[0]->Origin().x == ws[1]->Origin().x, 2 * c.fixed_width > desk.Width());
    }
  }
  // Plain windows still tile in columns.
  EXPECT_EQ(TileRects(Rect(0, 0, 80, 23), 2, 16), TileRects(Rect(0, 0, 80, 23), 2));
  EXPECT_EQ(TileRects(Rect(0, 0, 80, 23), 2, 75), (std::vector<Rect>{Rect(0, 0, 80, 11), Rect(0, 11, 80, 23)}));
}

}  // namespace
}  // namespace moldar::ui
