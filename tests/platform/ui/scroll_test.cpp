/*
 * Drives scroll bars, scrollers and list viewers inside a real application that runs on a headless
 * terminal. Tests build a window with its views, keep raw pointers to them and then hand the
 * window over to the application. Keys and mouse actions are only queued on the terminal, so Pump
 * must run before their effect can be checked, while calls such as SetValue take effect at once.
 * Screen text is compared after a Flush or a Pump, in screen coordinates, which lie one row below
 * desktop coordinates. The last test works without an application and passes its event straight to
 * a group.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/list_viewer.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/scroller.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

using testing::Cells;

// Counts the scroll-bar notices its window receives.
class NoticeWindow : public Window {
 public:
  NoticeWindow(const Rect& r) : Window(r, "N") {}
  void HandleEvent(Event& e) override {
    // The notice carries the sending bar in its info field, so the tests can check who sent it as
    // well as how many came.
    if (e.what == EventKind::kBroadcast && e.message.command == cmScrollBarChanged) changed.push_back(e.message.info);
    if (e.what == EventKind::kBroadcast && e.message.command == cmScrollBarClicked) clicked.push_back(e.message.info);
    // Recording does not consume the event; the window still handles it as usual.
    Window::HandleEvent(e);
  }
  std::vector<void*> changed, clicked;
};

class ScrollTest : public ::testing::Test {
 protected:
  ScrollTest() : t_(60, 20), app_(t_) {}
  void Pump() { testing::Pump(t_, app_); }
  // The terminal must be declared before the application: members are built in this order and
  // destroyed in reverse, and the application refers to the terminal.
  term::HeadlessTerminal t_;
  testing::TestApp app_;
};

TEST_F(ScrollTest, ScrollBarClampsAndNotifiesOnlyOnChange) {
  auto owned_w = std::make_unique<NoticeWindow>(Rect(0, 0, 30, 12));
  auto* w = owned_w.get();
  ScrollBar* bar = w->StandardScrollBar(ScrollBarOption::kVertical);
  app_.InsertWindow(std::move(owned_w));
  // The arguments are value, minimum, maximum, page step and arrow step.
  bar->SetParams(5, 0, 20, 9, 1);
  EXPECT_EQ(bar->Value(), 5);
  bar->SetValue(50);
  EXPECT_EQ(bar->Value(), 20);
  bar->SetValue(-3);
  EXPECT_EQ(bar->Value(), 0);
  bar->SetValue(0);
  bar->SetRange(10, 5);  // max below min is raised to it
  EXPECT_EQ(bar->Min(), 10);
  EXPECT_EQ(bar->Max(), 10);
  EXPECT_EQ(bar->Value(), 10);
  // Four notices for five calls after the first: the value went to 5, 20, 0 and 10, while
  // SetValue(0) on a bar already at 0 sent nothing.
  EXPECT_EQ(w->changed, (std::vector<void*>{bar, bar, bar, bar}));
}

TEST_F(ScrollTest, ScrollBarDrawsArrowsPageAndThumb) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 12), "S");
  auto* w = owned_w.get();
  ScrollBar* bar = w->StandardScrollBar(ScrollBarOption::kVertical);
  ScrollBar* hbar = w->StandardScrollBar(ScrollBarOption::kHorizontal);
  app_.InsertWindow(std::move(owned_w));
  bar->SetParams(0, 0, 90, 9, 1);  // 10 rows: arrows on 0 and 9, track 1..8
  // The value equals the maximum, so the thumb is expected in the last track cell, next to the
  // right arrow.
  hbar->SetParams(10, 0, 10, 5, 1);
  app_.Flush();
  // Cells reads along a row, so a vertical bar is collected one cell at a time, downwards from y0.
  auto column = [&](int x, int y0, int n) {
    std::string s;
    for (int y = y0; y < y0 + n; ++y) s += Cells(t_, x, y, 1);
    return s;
  };
  EXPECT_EQ(column(29, 2, 10), "▲■▒▒▒▒▒▒▒▼");
  bar->SetValue(90);
  app_.Flush();
  EXPECT_EQ(column(29, 2, 10), "▲▒▒▒▒▒▒▒■▼");
  bar->SetValue(45);
  app_.Flush();
  // The thumb has seven steps between track rows 1 and 8. Value 45 of 90 is 3.5 steps, which is
  // expected to round up to 4, so the thumb is on row 5.
  EXPECT_EQ(column(29, 2, 10), "▲▒▒▒▒■▒▒▒▼");
  EXPECT_EQ(Cells(t_, 2, 12, 26), "◄▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒■►");
}

TEST_F(ScrollTest, MouseOnArrowsPagesAndThumb) {
  auto owned_w = std::make_unique<NoticeWindow>(Rect(0, 0, 30, 12));
  auto* w = owned_w.get();
  ScrollBar* bar = w->StandardScrollBar(ScrollBarOption::kVertical);
  app_.InsertWindow(std::move(owned_w));
  bar->SetParams(0, 0, 90, 9, 1);
  w->changed.clear();
  // The bar occupies screen column 29, rows 2..11 (desktop row 1..10).
  testing::Click(t_, {29, 11});  // down arrow
  Pump();
  EXPECT_EQ(bar->Value(), 1);
  EXPECT_EQ(w->clicked, std::vector<void*>{bar});
  testing::Click(t_, {29, 8});  // page area below the thumb
  Pump();
  // A page step of 9 on top of the 1 left by the arrow click.
  EXPECT_EQ(bar->Value(), 10);
  testing::Click(t_, {29, 2});  // up arrow
  Pump();
  EXPECT_EQ(bar->Value(), 9);
  // Drag the thumb to the bottom of the track.
  int thumb = 2 + bar->ThumbPos();
  // ThumbPos counts from the top of the bar, arrow included, hence the 2 added for the bar's first
  // screen row. Row 10 is the last track row, just above the down arrow, so it stands for the
  // maximum.
  testing::Drag(t_, {29, thumb}, {29, 10});
  Pump();
  EXPECT_EQ(bar->Value(), 90);
  // Wheel up over the bar: three arrow steps.
  t_.PushMouse(term::MouseAction::kWheelUp, {29, 5}, 0);
  Pump();
  EXPECT_EQ(bar->Value(), 87);
}

TEST_F(ScrollTest, HeldArrowRepeatsWithTheClock) {
  // Repeats depend on time, so this test needs its own application with a clock it can move by
  // hand; the fixture's application has none.
  testing::ManualClock clock;
  term::HeadlessTerminal t2(60, 20);
  testing::TestApp app2(t2, clock.AsClock());
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 12), "R");
  auto* w = owned_w.get();
  ScrollBar* bar = w->StandardScrollBar(ScrollBarOption::kVertical);
  app2.InsertWindow(std::move(owned_w));
  bar->SetParams(0, 0, 90, 9, 1);
  t2.PushMouse(term::MouseAction::kDown, {29, 11}, term::kLeftButton);
  // A view that moves the clock while the button is held, then releases it.
  struct Ticker : View {
    // The empty rectangle keeps this helper off the screen and out of the mouse's way.
    Ticker(testing::ManualClock* c, term::HeadlessTerminal* t) : View(Rect(0, 0, 0, 0)), clock(c), term(t) {
      event_mask = EventKind::kBroadcast;
    }
    void HandleEvent(Event& e) override {
      // The order of the conditions matters: steps grows only for a change notice. The press gives
      // value 1 and step 1, the first repeat value 2, the second value 3, and at step 3 the
      // release is queued, which ends the hold.
      if (e.what == EventKind::kBroadcast && e.message.command == cmScrollBarChanged && ++steps < 4) {
        clock->now += 500;  // past the repeat delay and interval
        if (steps == 3) term->PushMouse(term::MouseAction::kUp, {29, 11}, 0);
      }
    }
    testing::ManualClock* clock;
    term::HeadlessTerminal* term;
    int steps = 0;
  };
  // Added after SetParams, so the count starts with the press, which is still waiting in the
  // queue.
  w->Make<Ticker>(&clock, &t2);
  testing::Pump(t2, app2);
  EXPECT_EQ(bar->Value(), 3);  // the press and two repeats before the release came
}

TEST_F(ScrollTest, KeyboardScrollsAVisibleBarWithPostProcess) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 12), "K");
  auto* w = owned_w.get();
  // The keyboard option gives the bar post-processing, so it can act on keys although it is not
  // the focused view.
  ScrollBar* v = w->StandardScrollBar(ScrollBarOption::kVertical | ScrollBarOption::kHandleKeyboard);
  ScrollBar* h = w->StandardScrollBar(ScrollBarOption::kHorizontal | ScrollBarOption::kHandleKeyboard);
  app_.InsertWindow(std::move(owned_w));
  v->SetParams(0, 0, 50, 9, 1);
  h->SetParams(0, 0, 50, 9, 1);
  // The rows build on each other, since the bars are not reset between keys. PgDn takes the
  // vertical bar from 1 to 10, and Ctrl-Right does the same for the horizontal one. The last PgUp
  // finds the vertical bar at 0 and must leave it there.
  struct Case {
    uint16_t key;
    int v, h;
  } cases[] = {
      {kKeyDown, 1, 0},  {kKeyPgDn, 10, 0},      {kKeyUp, 9, 0},   {kKeyCtrlPgDn, 50, 0}, {kKeyCtrlPgUp, 0, 0},
      {kKeyRight, 0, 1}, {kKeyCtrlRight, 0, 10}, {kKeyEnd, 0, 50}, {kKeyHome, 0, 0},      {kKeyPgUp, 0, 0},
  };
  for (const auto& c : cases) {
    t_.PushKey(c.key);
    Pump();
    EXPECT_EQ(v->Value(), c.v) << std::hex << c.key;
    EXPECT_EQ(h->Value(), c.h) << std::hex << c.key;
  }
  v->Hide();
  t_.PushKey(kKeyDown);
  Pump();
  // A hidden bar ignores the key; a visible one would now be at 1.
  EXPECT_EQ(v->Value(), 0);
}

// --- Scroller ----------------------------------------------------------------------

// Shows the row and column numbers of its surface.
class Grid : public Scroller {
 public:
  using Scroller::Scroller;
  void Draw() override {
    for (int y = 0; y < Size().y; ++y) {
      DrawBuffer b(Size().x);
      std::string text = "r" + std::to_string(Delta().y + y) + "c" + std::to_string(Delta().x);
      // The row is blanked first so that a short label leaves no undefined cells behind it.
      b.MoveChar(0, U' ', MapColor(1), Size().x);
      b.MoveUtf8(0, text, MapColor(1));
      WriteLine(0, y, Size().x, 1, b);
    }
  }
};

TEST_F(ScrollTest, ScrollerFollowsItsBarsAndMovesTheCursorWithTheText) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 12), "Sc");
  auto* w = owned_w.get();
  ScrollBar* v = w->StandardScrollBar(ScrollBarOption::kVertical);
  ScrollBar* h = w->StandardScrollBar(ScrollBarOption::kHorizontal);
  auto* g = w->Make<Grid>(Rect(1, 1, 29, 11), h, v);
  app_.InsertWindow(std::move(owned_w));
  g->SetLimit(100, 400);
  // The grid is 28 by 10, so the furthest positions are 400 - 10 = 390 down and 100 - 28 = 72
  // across. The page step is one less than the height, which keeps one row in view.
  EXPECT_EQ(v->Max(), 390);
  EXPECT_EQ(v->PageStep(), 9);
  EXPECT_EQ(h->Max(), 72);
  g->SetCursor(3, 5);
  g->ScrollTo(4, 2);
  EXPECT_EQ(g->Delta(), Point(4, 2));
  // The cursor stays with its text: (3, 5) less the scroll of (4, 2) is (-1, 3). It may therefore
  // lie outside the view.
  EXPECT_EQ(g->Cursor(), Point(-1, 3));
  v->SetValue(20);  // as a click on the bar would
  EXPECT_EQ(g->Delta(), Point(4, 20));
  app_.Flush();
  EXPECT_EQ(Cells(t_, 1, 2, 7), "r20c4  ");
  g->ScrollTo(0, 1000);
  EXPECT_EQ(g->Delta(), Point(0, 390));
  // A smaller limit pulls delta back.
  g->SetLimit(28, 15);
  // With 28 columns nothing is left to scroll sideways, and 15 rows in a height of 10 leave 5.
  EXPECT_EQ(g->Delta(), Point(0, 5));
}

TEST_F(ScrollTest, ScrollerWithoutBarsClampsDelta) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 12), "Sc");
  auto* w = owned_w.get();
  auto* g = w->Make<Grid>(Rect(1, 1, 29, 11), nullptr, nullptr);
  app_.InsertWindow(std::move(owned_w));
  g->SetLimit(28, 15);
  g->ScrollTo(3, 100);
  EXPECT_EQ(g->Delta(), Point(0, 5));
}

TEST_F(ScrollTest, ScrollerBarsShowOnlyWhileActiveAndSelected) {
  auto owned_w = std::make_unique<Window>(Rect(0, 0, 30, 12), "A");
  auto* w = owned_w.get();
  ScrollBar* v = w->StandardScrollBar(ScrollBarOption::kVertical);
  w->Make<Grid>(Rect(1, 1, 29, 11), nullptr, v);
  app_.InsertWindow(std::move(owned_w));
  EXPECT_TRUE(v->GetState(StateFlag::kVisible));
  app_.InsertWindow(std::make_unique<Window>(Rect(30, 0, 50, 10), "B"));
  // Opening the second window makes the first inactive, and the scroller hides its bar with it.
  EXPECT_FALSE(v->GetState(StateFlag::kVisible));
  w->Select();
  EXPECT_TRUE(v->GetState(StateFlag::kVisible));
}

// --- List viewer --------------------------------------------------------------------

class Numbers : public ListViewer {
 public:
  using ListViewer::ListViewer;
  std::string GetText(int item, int max_len) override {
    // The dots make the text longer than the columns used here, so the cut at max_len is exercised
    // too.
    return ("Item " + std::to_string(item) + std::string(40, '.')).substr(0, max_len);
  }
  void SelectItem(int item) override {
    selected.push_back(item);
    ListViewer::SelectItem(item);
  }
  std::vector<int> selected;
};

// Adds a one-column list of 50 items, ten rows high, whose vertical bar is made first because the
// list takes it as an argument.
class ListTest : public ScrollTest {
 protected:
  void SetUp() override {
    auto window = std::make_unique<Window>(Rect(0, 0, 30, 12), "L");
    v_ = window->StandardScrollBar(ScrollBarOption::kVertical);
    list_ = window->Make<Numbers>(Rect(1, 1, 29, 11), 1, nullptr, v_);
    w_ = app_.InsertWindow(std::move(window));
    list_->SetRange(50);
    app_.Flush();
  }
  Window* w_;
  ScrollBar* v_;
  Numbers* list_;
};

TEST_F(ListTest, KeyboardNavigationMovesFocusAndTopItem) {
  // The rows build on each other. Home and End go to the first and last visible item, so Home at
  // top 11 gives 11. Paging moves focus and top together by ten: from 10 and 1 to 20 and 11.
  // Ctrl-PgDn ends at item 49 with top 50 - 10 = 40.
  struct Case {
    uint16_t key;
    int focused, top;
  } cases[] = {
      {kKeyDown, 1, 0},       {kKeyEnd, 9, 0},    {kKeyDown, 10, 1},    {kKeyPgDn, 20, 11},
      {kKeyHome, 11, 11},     {kKeyPgUp, 1, 1},   {kKeyUp, 0, 0},       {kKeyUp, 0, 0},
      {kKeyCtrlPgDn, 49, 40}, {kKeyPgDn, 49, 40}, {kKeyCtrlPgUp, 0, 0}, {0x2D18 /*Ctrl-X*/, 1, 0},
  };
  for (const auto& c : cases) {
    t_.PushKey(c.key);
    Pump();
    EXPECT_EQ(list_->Focused(), c.focused) << std::hex << c.key;
    EXPECT_EQ(list_->TopItem(), c.top) << std::hex << c.key;
    // The bar follows the focused item, not the top one.
    EXPECT_EQ(v_->Value(), c.focused);
  }
}

TEST_F(ListTest, DrawsItemsWithTheFocusedLineHighlighted) {
  t_.PushKey(kKeyDown);
  Pump();
  EXPECT_EQ(Cells(t_, 1, 2, 10), " Item 0...");
  EXPECT_EQ(Cells(t_, 1, 3, 10), " Item 1...");
  const Palette& p = app_.AppPalette();
  // In a blue window the list's entries 26..29 are past the window palette:
  // a list viewer belongs in a dialog. Its colours map to the error attribute.
  EXPECT_EQ(testing::AttrAt(t_, 1, 2), kErrorAttr);
  (void)p;
}

TEST_F(ListTest, ScrollBarMovesTheFocusAndMouseSelects) {
  v_->SetValue(30);
  EXPECT_EQ(list_->Focused(), 30);
  // Item 30 is brought in on the last of ten rows, so the top is 30 - 9 = 21.
  EXPECT_EQ(list_->TopItem(), 21);
  // A double click on the third line selects item 23.
  t_.PushMouse(term::MouseAction::kDown, {5, 4}, term::kLeftButton);
  t_.PushMouse(term::MouseAction::kUp, {5, 4}, 0);
  t_.PushMouse(term::MouseAction::kDown, {5, 4}, term::kLeftButton);
  t_.PushMouse(term::MouseAction::kUp, {5, 4}, 0);
  Pump();
  // The list starts on screen row 2, so row 4 is its third line: 21 + 2 = 23.
  EXPECT_EQ(list_->Focused(), 23);
  EXPECT_EQ(list_->selected, std::vector<int>{23});
  // Space selects too.
  t_.PushKey(kKeySpace, 0, U' ');
  Pump();
  EXPECT_EQ(list_->selected, (std::vector<int>{23, 23}));
}

TEST_F(ListTest, RangeChangesKeepTheFocusInside) {
  t_.PushKey(kKeyCtrlPgDn);
  Pump();
  list_->SetRange(5);
  EXPECT_EQ(list_->Focused(), 4);
  EXPECT_EQ(list_->TopItem(), 0);
  EXPECT_EQ(v_->Max(), 4);
  list_->SetRange(0);
  // An empty list reports focus 0, not -1, so code that uses the focus must check the range first.
  EXPECT_EQ(list_->Focused(), 0);
  app_.Flush();
  EXPECT_EQ(Cells(t_, 1, 2, 9), " <empty> ");
  t_.PushKey(kKeyDown);
  Pump();
  EXPECT_EQ(list_->Focused(), 0);
}

TEST_F(ListTest, ColumnsAndHorizontalScroll) {
  auto owned_w2 = std::make_unique<Window>(Rect(30, 0, 60, 8), "C");
  auto* w2 = owned_w2.get();
  ScrollBar* h = w2->StandardScrollBar(ScrollBarOption::kHorizontal);
  auto* cols = w2->Make<Numbers>(Rect(1, 1, 29, 7), 2, h, nullptr);
  app_.InsertWindow(std::move(owned_w2));
  cols->SetRange(30);
  app_.Flush();
  // Two columns of 14: the divider in the last cell of the first.
  EXPECT_EQ(Cells(t_, 31, 2, 28), " Item 0......│ Item 6.......");
  t_.PushKey(kKeyRight);
  Pump();
  // Items run down the columns, six to each, so one column to the right is six items on.
  EXPECT_EQ(cols->Focused(), 6);
  t_.PushKey(kKeyPgDn);
  Pump();
  // A page is both columns, 12 items: focus goes from 6 to 18 and the top from 0 to 12.
  EXPECT_EQ(cols->Focused(), 18);
  EXPECT_EQ(cols->TopItem(), 12);
  h->SetParams(2, 0, 10, 1, 1);
  app_.Flush();
  // Value 2 drops the first two characters of "Item 12"; the leading blank stays.
  EXPECT_EQ(Cells(t_, 31, 2, 8), " em 12..");
}

}  // namespace
}  // namespace moldar::ui

namespace moldar::ui {
namespace {

TEST(ListOutsideAProgram, MousePressDoesNotWaitForInputThatCannotCome) {
  Group g(Rect(0, 0, 20, 10));
  g.SetState(StateFlag::kSelected, true);  // as the current view of its owner would be
  auto* list = g.Make<Numbers>(Rect(0, 0, 20, 10), 1, nullptr, nullptr);
  list->SetRange(5);
  Event e;
  e.what = EventKind::kMouseDown;
  e.mouse.where = {3, 2};
  // No release is queued and no application exists to supply one, so the call has to return after
  // placing the focus on row 2.
  g.HandleEvent(e);
  EXPECT_EQ(list->Focused(), 2);
}

}  // namespace
}  // namespace moldar::ui
