/*
 * Checks how windows are arranged on the desktop. The geometry tests call TileRects and
 * CascadeRects on a plain 80 x 23 area. The DesktopTest cases open real windows, mostly send a
 * command through PutEvent and Pump, then compare bounds, order or screen cells. Desktop row 0 is
 * screen row 1, so cell checks use a y one higher than the window bounds.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/background.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

TEST(TileGeometry, ColumnsOfNearlyEqualSizeFrontWindowTopLeft) {
  struct Case {
    // The expected edges are whole-number divisions: for 5 windows the three columns start at 0,
    // 80 / 3 = 26 and 160 / 3 = 53, and a column of two splits 23 rows into 11 and 12. Earlier
    // columns hold the fewer windows.
    int count;
    std::vector<Rect> expected;
  } cases[] = {
      {1, {Rect(0, 0, 80, 23)}},
      {2, {Rect(0, 0, 40, 23), Rect(40, 0, 80, 23)}},
      {3, {Rect(0, 0, 40, 23), Rect(40, 0, 80, 11), Rect(40, 11, 80, 23)}},
      {4, {Rect(0, 0, 40, 11), Rect(0, 11, 40, 23), Rect(40, 0, 80, 11), Rect(40, 11, 80, 23)}},
      {5, {Rect(0, 0, 26, 23), Rect(26, 0, 53, 11), Rect(26, 11, 53, 23), Rect(53, 0, 80, 11), Rect(53, 11, 80, 23)}},
  };
  for (const auto& c : cases) EXPECT_EQ(TileRects(Rect(0, 0, 80, 23), c.count), c.expected) << c.count;
  EXPECT_TRUE(TileRects(Rect(0, 0, 80, 23), 0).empty());
  // Every cell of the area is covered exactly once, for any count.
  for (int n = 1; n <= 12; ++n) {
    // One counter per cell, row by row; a 0 at the end is a gap between tiles and a 2 an overlap.
    std::vector<int> covered(80 * 23, 0);
    for (const Rect& r : TileRects(Rect(0, 0, 80, 23), n))
      for (int y = r.a.y; y < r.b.y; ++y)
        for (int x = r.a.x; x < r.b.x; ++x) ++covered[y * 80 + x];
    for (int k : covered) ASSERT_EQ(k, 1) << n;
  }
}

// The first rectangle belongs to the front window and has the largest indent, count - 1, so the
// top row and left column of each window behind stay visible. All share the bottom right corner.
TEST(TileGeometry, CascadeIndentsEachWindowOneCell) {
  EXPECT_EQ(CascadeRects(Rect(0, 0, 80, 23), 3),
            (std::vector<Rect>{Rect(2, 2, 80, 23), Rect(1, 1, 80, 23), Rect(0, 0, 80, 23)}));
}

class DesktopTest : public ::testing::Test {
 protected:
  DesktopTest() : t_(80, 25), app_(t_) {}
  Window* Open(const Rect& r, bool tileable = true) {
    auto owned_w = std::make_unique<Window>(r, "W");
    // Taken before the move, because InsertWindow receives the ownership and owned_w is null
    // afterwards.
    auto* w = owned_w.get();
    if (tileable) w->options |= OptionFlag::kTileable;
    app_.InsertWindow(std::move(owned_w));
    return w;
  }
  // Declared before app_, which is constructed on it; members are destroyed in reverse order, so
  // the terminal outlives the application.
  term::HeadlessTerminal t_;
  testing::TestApp app_;
};

TEST_F(DesktopTest, TileCommandArrangesTileableWindowsOnly) {
  Window* a = Open(Rect(1, 1, 30, 10));
  Window* loose = Open(Rect(3, 3, 25, 9), false);
  Window* b = Open(Rect(5, 5, 40, 15));
  app_.PutEvent(Event::Command(cmTile));
  testing::Pump(t_, app_);
  EXPECT_EQ(b->GetBounds(), Rect(0, 0, 40, 23));  // front window first
  EXPECT_EQ(a->GetBounds(), Rect(40, 0, 80, 23));
  EXPECT_EQ(loose->GetBounds(), Rect(3, 3, 25, 9));
  app_.PutEvent(Event::Command(cmCascade));
  testing::Pump(t_, app_);
  EXPECT_EQ(b->GetBounds(), Rect(1, 1, 80, 23));
  EXPECT_EQ(a->GetBounds(), Rect(0, 0, 80, 23));
}

TEST_F(DesktopTest, WindowsThatCannotShrinkKeepTheirSmallestSize) {
  std::vector<Window*> ws;
  for (int i = 0; i < 12; ++i) ws.push_back(Open(Rect(i, i, i + 20, i + 8)));
  app_.GetDesktop()->Tile(app_.GetDesktop()->GetExtent());
  for (Window* w : ws) {
    EXPECT_GE(w->Size().x, kMinWindowSize.x);
    EXPECT_GE(w->Size().y, kMinWindowSize.y);
  }
}

TEST_F(DesktopTest, NextBringsTheRearmostForwardAndPrevSendsTheFrontBack) {
  Window* a = Open(Rect(0, 0, 20, 8));
  Window* b = Open(Rect(5, 2, 25, 10));
  Window* c = Open(Rect(10, 4, 30, 12));
  Desktop* d = app_.GetDesktop();
  ASSERT_EQ(d->Current(), c);
  // From front to back the order is c, b, a. The first cmNext makes it a, c, b, the second b, a,
  // c, and cmPrev then a, c, b.
  app_.PutEvent(Event::Command(cmNext));
  testing::Pump(t_, app_);
  EXPECT_EQ(d->Current(), a);
  EXPECT_EQ(d->Front(), a);
  app_.PutEvent(Event::Command(cmNext));
  testing::Pump(t_, app_);
  EXPECT_EQ(d->Current(), b);
  app_.PutEvent(Event::Command(cmPrev));
  testing::Pump(t_, app_);
  EXPECT_EQ(d->Current(), a);
  EXPECT_EQ(d->Children()[1], b);  // b went to the back, right above the background
  EXPECT_EQ(d->Back(), d->GetBackground());
}

TEST_F(DesktopTest, ClosingTheFrontWindowActivatesTheNextOne) {
  Window* a = Open(Rect(0, 0, 20, 8));
  Window* b = Open(Rect(5, 2, 25, 10));
  app_.PutEvent(Event::Command(cmClose));
  testing::Pump(t_, app_);
  EXPECT_EQ(app_.GetDesktop()->IndexOf(b), -1);
  EXPECT_EQ(app_.GetDesktop()->Current(), a);
  EXPECT_TRUE(a->GetState(StateFlag::kActive | StateFlag::kFocused));
  // The screen shows a's active frame and the background where b was.
  EXPECT_EQ(testing::Cells(t_, 0, 1, 2), "╔═");
  // Columns 21 to 24 of this row lay inside b but right of a, whose last column is 19.
  EXPECT_EQ(testing::Cells(t_, 21, 5, 4), "░░░░");
}

TEST_F(DesktopTest, BackgroundFillsWithThePatternInDesktopColour) {
  app_.Flush();
  EXPECT_EQ(testing::Cells(t_, 0, 1, 3), "░░░");
  EXPECT_EQ(testing::AttrAt(t_, 0, 1), static_cast<uint8_t>(app_.AppPalette()[0]));
  app_.GetDesktop()->GetBackground()->SetPattern(U'x');
  app_.Flush();
  // Screen row 23 is the last desktop row, so the new pattern has to reach the bottom.
  EXPECT_EQ(testing::Cells(t_, 0, 23, 3), "xxx");
}

}  // namespace
}  // namespace moldar::ui
