// The clock, the free-memory figure and the transaction indicator.
#include "app/indicators.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/term/headless_terminal.h"
#include "platform/text/utf8.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"

namespace moldar::app {
namespace {

// Checks the text the clock, the free-memory figure and the transaction indicator put on the
// screen, and when they renew it. The fixture runs an application on an 80 by 25 headless
// terminal, and Cells flushes pending drawing before it reads characters back. The clock and the
// memory view get their readings from a callable, so a test changes a captured local and calls
// Update to play the passing of time or a change of memory.
TEST(ClockTextTest, TwelveHourClock) {
  struct Case {
    int hour, minute;
    const char* text;
  } cases[] = {
      {0, 0, "12:00a"},  {12, 0, "12:00a"},  {13, 5, "01:05p"},  {9, 5, "09:05a"},
      {1, 30, "01:30a"}, {11, 59, "11:59a"}, {23, 59, "11:59p"}, {12, 30, "12:30a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClockText(c.hour, c.minute), c.text) << c.hour << ":" << c.minute;
}

class IndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override { app_.Init(); }

  // Reads columns x0 up to but not including x1, so 74 to 80 gives the six cells of the clock.
  std::string Cells(int x0, int x1, int y = 0) {
    app_.Flush();
    std::string out;
    for (int x = x0; x < x1; ++x) text::AppendUtf8(out, terminal_.Screen().At(x, y).ch);
    return out;
  }

  // Must stay declared before app_, which takes it by reference: members are built in this order
  // and destroyed in reverse.
  term::HeadlessTerminal terminal_{80, 25};
  ui::Application app_{terminal_};
};

TEST_F(IndicatorTest, ClockRenewsWhenTheSecondMoves) {
  sys::TimeOfDay now;
  now.hour = 13;
  now.minute = 5;
  now.second = 30;
  auto* clock = app_.Make<ClockView>(ui::Rect(74, 0, 80, 1), [&] { return now; });
  clock->Update();  // the first update always counts
  EXPECT_EQ(clock->TimeText(), "01:05p");
  EXPECT_EQ(Cells(74, 80), "01:05p");
  EXPECT_EQ(clock->LastTime[3], 13);
  EXPECT_EQ(clock->LastTime[5], 30);
  EXPECT_EQ(clock->LastTime[0], 0xFFFF);  // the date is not kept

  now.minute = 6;  // same second: nothing is renewed
  // The stored second is still 30, so the new minute stays unseen until the second moves to 29
  // below.
  clock->Update();
  EXPECT_EQ(clock->TimeText(), "01:05p");
  now.second = 29;  // any change of the second counts, backwards too
  clock->Update();
  EXPECT_EQ(clock->TimeText(), "01:06p");
  EXPECT_EQ(Cells(74, 80), "01:06p");
  // Drawn in the menu colour (application entry 2).
  EXPECT_EQ(terminal_.Screen().At(74, 0).attr, static_cast<uint8_t>(app_.AppPalette()[1]));
}

TEST_F(IndicatorTest, HeapFigureFitsSixColumns) {
  uint64_t bytes = 123456;
  auto* heap = app_.Make<HeapView>(ui::Rect(66, 0, 73, 1), [&](uint64_t& out) {
    out = bytes;
    return true;
  });
  heap->DrawView();
  // The view is seven columns wide: six for the figure, then a blank.
  EXPECT_EQ(Cells(66, 73), "123456 ");
  EXPECT_EQ(heap->OldMem, 123456u);

  bytes = 4096;
  heap->Update();  // changed: redrawn, right-aligned
  EXPECT_EQ(Cells(66, 73), "  4096 ");

  // In bytes this is 17179869184, eleven digits. Divided by 1048576 it is 16384, which with the M
  // fills the six columns exactly, while OldMem keeps the full byte count.
  bytes = uint64_t{16} << 30;  // 16 GiB: more than 32 bits, with a suffix
  heap->Update();
  EXPECT_EQ(heap->OldMem, uint64_t{16} << 30);
  EXPECT_EQ(Cells(66, 73), "16384M ");
}

TEST_F(IndicatorTest, HeapFigureUnreadableShowsZero) {
  auto* heap = app_.Make<HeapView>(ui::Rect(66, 0, 73, 1), [](uint64_t&) { return false; });
  heap->DrawView();
  EXPECT_EQ(Cells(66, 73), "     0 ");
}

TEST_F(IndicatorTest, TransactionIndicatorCannotBeClosedOrResized) {
  auto owned_indicator = std::make_unique<TransactionIndicator>(ui::Rect(60, 0, 80, 3));
  // Taken before the move into Insert, which leaves owned_indicator empty.
  auto* indicator = owned_indicator.get();
  EXPECT_EQ(indicator->flags, ui::WindowFlag::kMove);
  ui::Point min, max;
  indicator->SizeLimits(min, max);
  EXPECT_EQ(min, ui::Point(20, 3));
  EXPECT_EQ(max, ui::Point(20, 3));
  app_.GetDesktop()->Insert(std::move(owned_indicator));
  app_.Flush();
  EXPECT_NE(terminal_.RowText(1).find("TRANSACTIONS ON"), std::string::npos) << terminal_.RowText(1);
  // cmClose for every window leaves it alone.
  ui::Message(indicator, ui::EventKind::kCommand, ui::cmClose, nullptr);
  ui::View::FlushDestroyed();
  EXPECT_EQ(indicator->Owner(), app_.GetDesktop());
  // With minimum and maximum both 20 by 3, a request for 40 by 10 changes nothing.
  indicator->GrowTo(40, 10);
  EXPECT_EQ(indicator->Size(), ui::Point(20, 3));
}

}  // namespace
}  // namespace moldar::app
