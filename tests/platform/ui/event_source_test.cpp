/*
 * Checks how EventSource turns raw terminal input into events, and the order and capacity of
 * EventQueue. Input is pushed into a headless terminal and read back one event at a time, while a
 * manual clock supplies the time, so double clicks and button repeat are tested without waiting.
 */
#include "platform/ui/event_source.h"

#include <gtest/gtest.h>

#include "platform/term/headless_terminal.h"
#include "platform/ui/event_queue.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

using term::MouseAction;

// The source is built from the other two members, so it must stay declared last.
struct Fixture {
  testing::ManualClock clock;
  term::HeadlessTerminal t{40, 10};
  EventSource source{t, clock.AsClock()};

  Event Next() {
    Event e;
    // Skips results other than kEvent, such as a resize, and gives up after ten reads, so a
    // missing event fails a check on the empty Event instead of hanging the test.
    for (int i = 0; i < 10; ++i)
      if (source.Read(e, 0) == EventSource::Result::kEvent) return e;
    return Event{};
  }
};

TEST(EventSource, DoubleClickNeedsSameCellSameButtonInTime) {
  struct Case {
    const char* name;
    Point second;
    uint8_t button;
    int64_t gap_ms;
    bool expected;
  } cases[] = {
      {"quick, same cell", {5, 5}, term::kLeftButton, 200, true},
      {"at the interval", {5, 5}, term::kLeftButton, 400, true},
      {"too slow", {5, 5}, term::kLeftButton, 401, false},
      {"other cell", {6, 5}, term::kLeftButton, 100, false},
      {"other button", {5, 5}, term::kRightButton, 100, false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.t.PushMouse(MouseAction::kDown, {5, 5}, term::kLeftButton);
    f.t.PushMouse(MouseAction::kUp, {5, 5}, 0);
    Event down = f.Next();
    EXPECT_EQ(down.what, EventKind::kMouseDown);
    EXPECT_FALSE(down.mouse.double_click);
    EXPECT_EQ(f.Next().what, EventKind::kMouseUp);
    // The clock stood still until now, so gap_ms is the whole time between the two presses; 400
    // still counts and 401 does not.
    f.clock.now += c.gap_ms;
    f.t.PushMouse(MouseAction::kDown, c.second, c.button);
    Event second = f.Next();
    EXPECT_EQ(second.what, EventKind::kMouseDown) << c.name;
    EXPECT_EQ(second.mouse.double_click, c.expected) << c.name;
  }
}

TEST(EventSource, ThirdClickStartsANewPair) {
  Fixture f;
  for (int i = 0; i < 4; ++i) {
    f.t.PushMouse(MouseAction::kDown, {1, 1}, term::kLeftButton);
    f.t.PushMouse(MouseAction::kUp, {1, 1}, 0);
  }
  bool doubles[4];
  for (bool& d : doubles) {
    d = f.Next().mouse.double_click;
    f.Next();
    // The terminal is not given the clock, so with all input queued beforehand this step is what
    // spaces the clicks. The third comes only 50 ms after the second, yet must not pair with it.
    f.clock.now += 50;
  }
  EXPECT_FALSE(doubles[0]);
  EXPECT_TRUE(doubles[1]);
  EXPECT_FALSE(doubles[2]);
  EXPECT_TRUE(doubles[3]);
}

TEST(EventSource, KeysMovesWheelResizeAndEnd) {
  Fixture f;
  f.t.PushKey(0x2D00, text::kAltShift);
  f.t.PushMouse(MouseAction::kMove, {3, 3}, 0);
  f.t.PushMouse(MouseAction::kMove, {3, 3}, 0);  // no change: nothing
  f.t.PushMouse(MouseAction::kWheelDown, {4, 4}, 0);
  f.t.Resize(30, 8);
  Event e = f.Next();
  EXPECT_EQ(e.what, EventKind::kKeyDown);
  EXPECT_EQ(e.key.code, 0x2D00);
  EXPECT_EQ(e.key.ScanCode(), 0x2D);
  EXPECT_EQ(e.key.shift, text::kAltShift);
  e = f.Next();
  EXPECT_EQ(e.what, EventKind::kMouseMove);
  e = f.Next();
  EXPECT_EQ(e.what, EventKind::kMouseWheel);
  EXPECT_EQ(e.mouse.wheel, -1);
  term::Size size;
  // Read directly, because Next() would discard the kResize result.
  EXPECT_EQ(f.source.Read(e, 0, &size), EventSource::Result::kResize);
  EXPECT_EQ(size, (term::Size{30, 8}));
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kNone);
  f.t.Close();
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kClosed);
}

TEST(EventSource, HeldButtonRepeatsAfterTheDelay) {
  Fixture f;
  f.source.SetAutoRepeat(400, 50);
  f.t.PushMouse(MouseAction::kDown, {2, 2}, term::kLeftButton);
  Event e = f.Next();
  ASSERT_EQ(e.what, EventKind::kMouseDown);
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kNone);
  // The press was read at time 0, so the first repeat is due at 400 and the next at 450. A second
  // read at the same time must give nothing.
  f.clock.now += 400;
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kEvent);
  EXPECT_EQ(e.what, EventKind::kMouseAuto);
  EXPECT_EQ(e.mouse.where, Point(2, 2));
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kNone);
  f.clock.now += 50;
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kEvent);
  f.t.PushMouse(MouseAction::kUp, {2, 2}, 0);
  EXPECT_EQ(f.Next().what, EventKind::kMouseUp);
  // Far beyond both delays, to show that the release ended the repeating.
  f.clock.now += 1000;
  EXPECT_EQ(f.source.Read(e, 0), EventSource::Result::kNone);
}

TEST(EventQueue, FirstInFirstOutWithinCapacity) {
  EventQueue q(2);
  EXPECT_TRUE(q.Put(Event::Command(1)));
  EXPECT_TRUE(q.Put(Event::Command(2)));
  // A full queue refuses the new event and keeps the two it holds, as the reads below confirm.
  EXPECT_FALSE(q.Put(Event::Command(3)));
  Event e;
  ASSERT_TRUE(q.Get(e));
  EXPECT_EQ(e.message.command, 1);
  ASSERT_TRUE(q.Get(e));
  EXPECT_EQ(e.message.command, 2);
  EXPECT_FALSE(q.Get(e));
}

}  // namespace
}  // namespace moldar::ui
