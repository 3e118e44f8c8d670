/*
 * Checks the command set, both as a value with set operators and as the state that View's static
 * functions share. Disabling affects commands 0 to 255 only; higher ones stay enabled. A change is
 * not announced at once: the next idle pass broadcasts a single notice however many calls came
 * before it, and none if the set stayed the same.
 */
#include "platform/ui/command_set.h"

#include <gtest/gtest.h>

#include "platform/ui/view.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

TEST(CommandSet, OnlyCommandsBelow256CanBeDisabled) {
  View::SetCommands(CommandSet::All());
  View::DisableCommandRange(100, 300);  // the part from 256 up is ignored
  EXPECT_TRUE(View::CommandEnabled(99));
  EXPECT_FALSE(View::CommandEnabled(100));
  EXPECT_FALSE(View::CommandEnabled(255));
  EXPECT_TRUE(View::CommandEnabled(256));
  EXPECT_TRUE(View::CommandEnabled(1000));
  EXPECT_TRUE(View::CommandEnabled(65535));
  View::DisableCommand(1000);
  EXPECT_TRUE(View::CommandEnabled(1000));
  // Both ends of the range are included: 110 and 160 come back, while 109 and 161 stay disabled.
  View::EnableCommandRange(110, 160);
  EXPECT_FALSE(View::CommandEnabled(109));
  EXPECT_TRUE(View::CommandEnabled(110));
  EXPECT_TRUE(View::CommandEnabled(160));
  EXPECT_FALSE(View::CommandEnabled(161));
  // The set outlives the test, so it is put back to full for the tests that follow.
  View::SetCommands(CommandSet::All());
}

TEST(CommandSet, SetAlgebra) {
  CommandSet a;
  EXPECT_TRUE(a.Empty());
  EXPECT_TRUE(a.Has(256));  // never disablable, so always a member
  a.AddRange(10, 12);
  CommandSet b;
  b += 12;
  b += 13;
  EXPECT_TRUE((a & b).Has(12));
  EXPECT_FALSE((a & b).Has(10));
  EXPECT_TRUE((a | b).Has(13));
  // Removing {12, 13} from {10, 11, 12} leaves 10 and 11; 13 was not a member and is ignored.
  a -= b;
  EXPECT_TRUE(a.Has(11));
  EXPECT_FALSE(a.Has(12));
}

// A view that counts the command-set-changed notices it receives.
class NoticeCounter : public View {
 public:
  explicit NoticeCounter(const Rect& r) : View(r) { event_mask |= EventKind::kBroadcast; }
  void HandleEvent(Event& e) override {
    if (e.what == EventKind::kBroadcast && e.message.command == cmCommandSetChanged) ++notices;
  }
  int notices = 0;
};

TEST(CommandSet, ChangeIsBroadcastOnceAtIdle) {
  term::HeadlessTerminal t(40, 10);
  testing::TestApp app(t);
  auto* counter = app.Make<NoticeCounter>(Rect(0, 0, 1, 1));
  app.Idle();  // the program's own reset of the set
  counter->notices = 0;

  View::DisableCommandRange(110, 160);
  View::DisableCommand(120);  // no change: still one notice
  app.Idle();
  EXPECT_EQ(counter->notices, 1);
  app.Idle();
  EXPECT_EQ(counter->notices, 1);
  View::DisableCommand(130);  // already disabled: nothing changed
  app.Idle();
  EXPECT_EQ(counter->notices, 1);
  View::EnableCommand(130);
  app.Idle();
  EXPECT_EQ(counter->notices, 2);
}

}  // namespace
}  // namespace moldar::ui
