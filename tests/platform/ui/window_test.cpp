#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/scroll_bar.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

using testing::AttrAt;
using testing::Cells;
using testing::Row;

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() : t_(60, 20), app_(t_) {}
  Window* Open(const Rect& r, const std::string& title = "Title", int number = 0) {
    auto* w = app_.InsertWindow(std::make_unique<Window>(r, title, number));
    app_.Flush();
    return w;
  }
  // Desktop coordinates are one row below screen coordinates.
  static Point Screen(Point desk) { return {desk.x, desk.y + 1}; }
  void Pump() { testing::Pump(t_, app_); }

  term::HeadlessTerminal t_;
  testing::TestApp app_;
};

TEST_F(WindowTest, FrameShowsTitleNumberIconsAndActiveState) {
  Window* a = Open(Rect(2, 1, 30, 8), "Hello", 3);
  // Active: double lines, close icon, zoom icon, number left of the zoom icon.
  EXPECT_EQ(Cells(t_, 2, 2, 28), "╔═[■]═════ Hello ════3═[↑]═╗");
  EXPECT_EQ(Cells(t_, 2, 8, 28), "╚═════════════════════════─┘");
  Window* b = Open(Rect(10, 4, 40, 12), "Second", 12);
  (void)b;
  // a is inactive now: single lines, no icons.
  EXPECT_EQ(Cells(t_, 2, 2, 28), "┌───────── Hello ────3─────┐");
  EXPECT_EQ(Cells(t_, 10, 5, 30), "╔═[■]══════ Second ═══12═[↑]═╗");
  EXPECT_FALSE(a->GetState(StateFlag::kActive));
  EXPECT_TRUE(b->GetState(StateFlag::kActive));
  // Colours: active frame (window entry 2) and passive frame (entry 1).
  const Palette& p = app_.AppPalette();
  EXPECT_EQ(AttrAt(t_, 10, 5), static_cast<uint8_t>(p[kAppBlueWindowBase + 1 - 1]));
  EXPECT_EQ(AttrAt(t_, 2, 2), static_cast<uint8_t>(p[kAppBlueWindowBase - 1]));
  EXPECT_EQ(AttrAt(t_, 13, 5), static_cast<uint8_t>(p[kAppBlueWindowBase + 2 - 1]));  // the ■
}

TEST_F(WindowTest, LongTitleIsCutToFit) {
  Open(Rect(0, 0, 24, 6), "A very long window title indeed");
  // Each side keeps the five cells of its icon clear: 24 - 2 * 5 - 2 = 12
  // characters of the title, with a blank on each side.
  EXPECT_EQ(Cells(t_, 0, 1, 24), "╔═[■] A very long  [↑]═╗");
}

TEST_F(WindowTest, TitleUsesTheRoomAnAbsentIconWouldTake) {
  Window* w = Open(Rect(0, 0, 32, 8), "Set Output Device");
  w->flags = WindowFlag::kMove | WindowFlag::kClose;
  w->DrawView();
  app_.Flush();
  EXPECT_NE(Cells(t_, 0, 1, 32).find(" Set Output Device "), std::string::npos);
  // Too long to centre: it moves right, away from the close icon.
  w->SetTitle("Default File Extension");
  w->DrawView();
  app_.Flush();
  EXPECT_EQ(Cells(t_, 0, 1, 32), "╔═[■] Default File Extension ══╗");
}

TEST_F(WindowTest, FramedChildrenGetLinesJoinedToTheEdge) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 20, 6), "");
  auto* w = owned_w.get();
  w->flags = WindowFlag::kMove;
  auto owned_left = std::make_unique<View>(Rect(1, 1, 8, 5));
  auto* left = owned_left.get();
  left->options |= OptionFlag::kFramed;
  auto owned_right = std::make_unique<View>(Rect(9, 1, 19, 5));
  auto* right = owned_right.get();
  right->options |= OptionFlag::kFramed;
  w->Insert(std::move(owned_left));
  w->Insert(std::move(owned_right));
  app_.InsertWindow(std::move(owned_w));
  app_.Flush();
  EXPECT_EQ(Cells(t_, 0, 1, 20), "╔═══════╤══════════╗");
  EXPECT_EQ(Cells(t_, 8, 3, 1), "│");
  EXPECT_EQ(Cells(t_, 0, 6, 20), "╚═══════╧══════════╝");
}

TEST_F(WindowTest, OverlappingWindowsAreClippedInZOrderWithAShadow) {
  Window* back = Open(Rect(2, 1, 30, 8), "Back");
  Window* front = Open(Rect(10, 4, 40, 12), "Front");
  // Row 5 of the screen: back's interior to column 9, then front's frame.
  EXPECT_EQ(Cells(t_, 2, 5, 10), "│       ╔═");
  EXPECT_EQ(Cells(t_, 2, 6, 10), "│       ║ ");
  // front's shadow: two columns right of it and one row below, darkened.
  EXPECT_EQ(AttrAt(t_, 40, 6), kShadowAttr);
  EXPECT_EQ(AttrAt(t_, 41, 6), kShadowAttr);
  EXPECT_NE(AttrAt(t_, 42, 6), kShadowAttr);
  EXPECT_NE(AttrAt(t_, 40, 5), kShadowAttr);  // the top row casts none on the right
  EXPECT_EQ(AttrAt(t_, 12, 13), kShadowAttr);
  EXPECT_NE(AttrAt(t_, 11, 13), kShadowAttr);
  EXPECT_EQ(Cells(t_, 12, 13, 1), "░");  // shadow keeps the character below
  // Bring back to the front: now it covers front.
  back->Select();
  app_.Flush();
  EXPECT_EQ(Cells(t_, 2, 6, 10), "║         ");
  EXPECT_EQ(Cells(t_, 29, 6, 3), "║  ");  // front's interior, partly in back's shadow
  EXPECT_EQ(AttrAt(t_, 30, 6), kShadowAttr);
  EXPECT_TRUE(back->GetState(StateFlag::kActive));
  EXPECT_FALSE(front->GetState(StateFlag::kActive));
}

TEST_F(WindowTest, DragTheTopLineToMove) {
  Window* w = Open(Rect(5, 2, 30, 10));
  testing::Drag(t_, Screen({15, 2}), Screen({25, 6}));
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(15, 6, 40, 14));
  EXPECT_FALSE(w->GetState(StateFlag::kDragging));
  // The old place shows the desktop again.
  EXPECT_EQ(Cells(t_, 5, 3, 3), "░░░");
  // The top edge cannot go above the desktop.
  testing::Drag(t_, Screen({20, 6}), Screen({20, -3}));
  Pump();
  EXPECT_EQ(w->Origin().y, 0);
}

TEST_F(WindowTest, DragTheCornerToResizeWithinSizeLimits) {
  Window* w = Open(Rect(5, 2, 30, 10));
  testing::Drag(t_, Screen({29, 9}), Screen({39, 12}));
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(5, 2, 40, 13));
  testing::Drag(t_, Screen({39, 12}), Screen({6, 3}));
  Pump();
  EXPECT_EQ(w->Size(), kMinWindowSize);
}

TEST_F(WindowTest, ZoomIconAndDoubleClickToggleZoom) {
  Window* w = Open(Rect(5, 2, 30, 10));
  testing::Click(t_, Screen({29 - 4, 2}));  // the arrow of [↑]
  Pump();
  Point desk = app_.GetDesktop()->Size();
  EXPECT_EQ(w->GetBounds(), Rect(0, 0, desk.x, desk.y));
  EXPECT_TRUE(w->Zoomed());
  EXPECT_EQ(Cells(t_, desk.x - 5, 1, 3), "[↕]");
  app_.PutEvent(Event::Command(cmZoom));
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(5, 2, 30, 10));
  // Double click on the title line.
  t_.PushMouse(term::MouseAction::kDown, Screen({15, 2}), term::kLeftButton);
  t_.PushMouse(term::MouseAction::kUp, Screen({15, 2}), 0);
  t_.PushMouse(term::MouseAction::kDown, Screen({15, 2}), term::kLeftButton);
  t_.PushMouse(term::MouseAction::kUp, Screen({15, 2}), 0);
  Pump();
  EXPECT_TRUE(w->Zoomed());
}

TEST_F(WindowTest, CloseIconClosesAndAWindowWithoutTheFlagIgnoresClose) {
  Window* keep = Open(Rect(30, 2, 50, 9), "Keep");
  keep->flags = WindowFlag::kMove;
  Window* w = Open(Rect(5, 2, 30, 10), "Go");
  testing::Click(t_, Screen({8, 2}));  // the ■
  Pump();
  EXPECT_EQ(app_.GetDesktop()->IndexOf(w), -1);
  EXPECT_EQ(app_.GetDesktop()->Current(), keep);
  // Commands with no sender, as a close-all would send them.
  Message(keep, EventKind::kCommand, cmClose, nullptr);
  View::FlushDestroyed();
  EXPECT_EQ(app_.GetDesktop()->IndexOf(keep), 1);
  // A close meant for another window is not taken.
  Window* other = Open(Rect(5, 2, 30, 10), "Other");
  Message(other, EventKind::kCommand, cmClose, keep);
  EXPECT_EQ(app_.GetDesktop()->IndexOf(other), 2);
}

TEST_F(WindowTest, PressReleasedOutsideTheCloseIconDoesNothing) {
  Window* w = Open(Rect(5, 2, 30, 10), "Go");
  t_.PushMouse(term::MouseAction::kDown, Screen({8, 2}), term::kLeftButton);
  t_.PushMouse(term::MouseAction::kMove, Screen({12, 5}), term::kLeftButton);
  t_.PushMouse(term::MouseAction::kUp, Screen({12, 5}), 0);
  Pump();
  EXPECT_EQ(app_.GetDesktop()->IndexOf(w), 1);
}

TEST_F(WindowTest, KeyboardMoveAndResize) {
  Window* w = Open(Rect(5, 2, 30, 10));
  app_.PutEvent(Event::Command(cmResize));
  t_.PushKey(kKeyRight);
  t_.PushKey(kKeyRight);
  t_.PushKey(kKeyDown);
  t_.PushKey(kKeyRight, kLeftShift);
  t_.PushKey(kKeyUp, kRightShift);
  t_.PushKey(kKeyEnter);
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(7, 3, 33, 10));
  EXPECT_FALSE(w->GetState(StateFlag::kDragging));
  // Esc puts everything back.
  app_.PutEvent(Event::Command(cmResize));
  t_.PushKey(kKeyLeft);
  t_.PushKey(kKeyDown, kLeftShift);
  t_.PushKey(kKeyEsc);
  Pump();
  EXPECT_EQ(w->GetBounds(), Rect(7, 3, 33, 10));
  // While moving, the frame is drawn with single lines and no icons.
  w->SetState(StateFlag::kDragging, true);
  app_.Flush();
  EXPECT_EQ(Cells(t_, 7, 4, 3), "┌──");
  w->SetState(StateFlag::kDragging, false);
  app_.Flush();
  EXPECT_EQ(Cells(t_, 7, 4, 3), "╔═[");
  // The end of input ends the mode as it stands.
  app_.PutEvent(Event::Command(cmResize));
  t_.PushKey(kKeyLeft);
  t_.Close();
  Pump();
  EXPECT_FALSE(w->GetState(StateFlag::kDragging));
  EXPECT_EQ(w->Origin().x, 6);
}

TEST_F(WindowTest, NumberSelectsTheWindowWithAlt) {
  Window* one = Open(Rect(0, 0, 20, 8), "One", 1);
  Window* two = Open(Rect(5, 2, 30, 10), "Two", 2);
  ASSERT_EQ(app_.GetDesktop()->Current(), two);
  t_.PushKey(0x7800);  // Alt-1
  Pump();
  EXPECT_EQ(app_.GetDesktop()->Current(), one);
  EXPECT_EQ(app_.GetDesktop()->Front(), one);
}

TEST_F(WindowTest, SelectedWindowEnablesItsCommands) {
  EXPECT_FALSE(View::CommandEnabled(cmClose));
  EXPECT_FALSE(View::CommandEnabled(cmNext));
  Window* w = Open(Rect(0, 0, 20, 8));
  EXPECT_TRUE(View::CommandEnabled(cmClose));
  EXPECT_TRUE(View::CommandEnabled(cmZoom));
  EXPECT_TRUE(View::CommandEnabled(cmResize));
  EXPECT_TRUE(View::CommandEnabled(cmNext));
  auto owned_fixed = std::make_unique<Window>(Rect(5, 5, 25, 9), "Fixed");
  Window* fixed = owned_fixed.get();
  fixed->flags = WindowFlag::kMove;
  app_.InsertWindow(std::move(owned_fixed));
  EXPECT_FALSE(View::CommandEnabled(cmClose));
  EXPECT_FALSE(View::CommandEnabled(cmZoom));
  EXPECT_TRUE(View::CommandEnabled(cmResize));
  w->Select();
  EXPECT_TRUE(View::CommandEnabled(cmClose));
}

TEST_F(WindowTest, CenteredDialogLandsInTheMiddleOfTheDesktopWhateverItsSize) {
  // The desktop is 60 x 18 (rows 1..18 of the screen).
  const struct {
    Point size;
    Rect bounds;  // desktop coordinates
  } cases[] = {{{40, 9}, Rect(10, 4, 50, 13)}, {{21, 6}, Rect(19, 6, 40, 12)}, {{60, 18}, Rect(0, 0, 60, 18)}};
  for (const auto& c : cases) {
    Dialog* d = app_.InsertWindow(MakeCenteredDialog(c.size, "C"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetBounds(), c.bounds);
    EXPECT_EQ(d->Title(), "C");
    std::unique_ptr<View> done = app_.GetDesktop()->Remove(d);
  }
}

TEST_F(WindowTest, StandardScrollBarsSitOnTheFrame) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 10), "S");
  auto* w = owned_w.get();
  ScrollBar* v = w->StandardScrollBar(ScrollBarOption::kVertical | ScrollBarOption::kHandleKeyboard);
  ScrollBar* h = w->StandardScrollBar(ScrollBarOption::kHorizontal);
  EXPECT_EQ(v->GetBounds(), Rect(29, 1, 30, 9));
  EXPECT_EQ(h->GetBounds(), Rect(2, 9, 28, 10));
  EXPECT_TRUE(v->options & OptionFlag::kPostProcess);
  EXPECT_FALSE(h->options & OptionFlag::kPostProcess);
  app_.InsertWindow(std::move(owned_w));
  w->Zoom();  // the bars follow the window
  Point desk = app_.GetDesktop()->Size();
  EXPECT_EQ(v->GetBounds(), Rect(desk.x - 1, 1, desk.x, desk.y - 1));
  EXPECT_EQ(h->GetBounds(), Rect(2, desk.y - 1, desk.x - 2, desk.y));
}

}  // namespace
}  // namespace moldar::ui

namespace moldar::ui {
namespace {

// Fills itself with one character and counts its draws.
class Filler : public View {
 public:
  Filler(const Rect& r, char32_t ch) : View(r), ch_(ch) {}
  void Draw() override {
    ++draws;
    WriteChar(0, 0, ch_, 1, Size().x);
    for (int y = 1; y < Size().y; ++y) WriteChar(0, y, ch_, 1, Size().x);
  }
  int draws = 0;

 private:
  char32_t ch_;
};

TEST(Clipping, AViewBehindAnotherWindowDrawsOnlyWhereItShows) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto owned_back = std::make_unique<Window>(Rect(0, 0, 30, 10), "Back");
  auto* back = owned_back.get();
  auto* filler = back->Make<Filler>(Rect(1, 1, 29, 9), U'X');
  app.InsertWindow(std::move(owned_back));
  auto* front = app.InsertWindow(std::make_unique<Window>(Rect(10, 3, 40, 12), "Front"));
  app.Flush();
  std::string before = t.Text();
  filler->DrawView();
  app.Flush();
  EXPECT_EQ(t.Text(), before);  // every X it wrote went where X already was
  EXPECT_EQ(testing::Cells(t, 1, 2, 12), "XXXXXXXXXXXX");
  EXPECT_EQ(testing::Cells(t, 8, 5, 3), "XX║");  // front's left edge at column 10
  // Views inside a group are clipped to it: a child reaching past the
  // window's edge does not draw outside.
  front->Make<Filler>(Rect(20, 6, 50, 7), U'W');
  app.Flush();
  EXPECT_EQ(testing::Cells(t, 38, 10, 4), "WW░░");
}

TEST(Clipping, LockBatchesDrawingIntoOneRedraw) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 10), "W");
  auto* w = owned_w.get();
  auto* filler = w->Make<Filler>(Rect(1, 1, 29, 9), U'X');
  app.InsertWindow(std::move(owned_w));
  filler->draws = 0;
  w->Lock();
  for (int i = 0; i < 5; ++i) filler->DrawView();
  EXPECT_EQ(filler->draws, 0);
  w->Unlock();
  EXPECT_EQ(filler->draws, 1);
  w->Unlock();  // unbalanced: nothing happens
  EXPECT_EQ(filler->draws, 1);
}

TEST(Clipping, HiddenAndRemovedViewsLeaveWhatIsBehindThem) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto* w = app.InsertWindow(std::make_unique<Window>(Rect(5, 2, 30, 10), "W"));
  app.Flush();
  EXPECT_EQ(testing::Cells(t, 5, 3, 1), "╔");
  w->Hide();
  app.Flush();
  for (int x = 5; x < 30; ++x) EXPECT_EQ(testing::Cells(t, x, 3, 1), "░") << x;
  for (int x = 5; x < 32; ++x) EXPECT_EQ(testing::Cells(t, x, 11, 1), "░") << x;  // shadow row cleared too
  w->Show();
  app.Flush();
  EXPECT_EQ(testing::Cells(t, 5, 3, 1), "╔");
  std::unique_ptr<View> removed = app.GetDesktop()->Remove(w);
  app.Flush();
  EXPECT_EQ(testing::Cells(t, 5, 3, 1), "░");
  EXPECT_EQ(app.GetDesktop()->Current(), nullptr);
}

}  // namespace
}  // namespace moldar::ui
