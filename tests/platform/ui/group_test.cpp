/*
 * Exercises how a Group routes events to its children, owns and deletes them and moves the focus
 * between them, and how modal dialog runs end. Small View subclasses act as probes: some append
 * their names to a string log shared through a pointer, others refuse validation or turn keys into
 * commands. The tests up to the modal ones mostly call a Group directly and compare the log or the
 * current child. The modal tests fill the terminal or application queue first, because
 * ExecuteDialog does not return until the run has ended, and then check the returned command and
 * the state left behind.
 */
#include "platform/ui/group.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

// Records which views saw an event, in order; optionally consumes it.
class Recorder : public View {
 public:
  Recorder(const Rect& r, std::string name, std::vector<std::string>* log, bool consume = false)
      : View(r), name_(std::move(name)), log_(log), consume_(consume) {
    // Broadcasts are opted into through the mask; the tests that expect a recorder to log a
    // broadcast depend on this bit.
    event_mask |= EventKind::kBroadcast;
  }
  void HandleEvent(Event& e) override {
    // The base class goes first and may clear the event; the check below then keeps an event that
    // is already used up out of the log.
    View::HandleEvent(e);
    if (e.what == EventKind::kNothing) return;
    log_->push_back(name_);
    // Logging comes before clearing, so a consuming recorder still shows up in the log itself.
    if (consume_) ClearEvent(e);
  }

 private:
  std::string name_;
  // Not owned. The log has to outlive the view, so the tests declare it before the group or
  // application that holds the recorders.
  std::vector<std::string>* log_;
  bool consume_;
};

// The views go in as post, focused, other, pre, which differs from the expected delivery order, so
// the log reflects the phases and not the order of insertion. The view "other" has no option set:
// it gets neither the command nor the key, but it does count among the four broadcast receivers.
TEST(GroupPhases, PreProcessThenFocusedThenPostProcess) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto owned_post = std::make_unique<Recorder>(Rect(0, 0, 1, 1), "post", &log);
  // The raw pointer is fetched before the unique_ptr is moved into the group. It stays valid
  // afterwards because the move transfers ownership and leaves the object where it is.
  auto* post = owned_post.get();
  post->options |= OptionFlag::kPostProcess;
  auto owned_focused = std::make_unique<Recorder>(Rect(1, 0, 2, 1), "focused", &log);
  auto* focused = owned_focused.get();
  // Set before Insert, so the group already finds a selectable view when it takes the child in and
  // makes it current.
  focused->options |= OptionFlag::kSelectable;
  auto owned_other = std::make_unique<Recorder>(Rect(2, 0, 3, 1), "other", &log);
  auto owned_pre = std::make_unique<Recorder>(Rect(3, 0, 4, 1), "pre", &log);
  auto* pre = owned_pre.get();
  pre->options |= OptionFlag::kPreProcess;
  g.Insert(std::move(owned_post));
  g.Insert(std::move(owned_focused));
  g.Insert(std::move(owned_other));
  g.Insert(std::move(owned_pre));
  ASSERT_EQ(g.Current(), focused);

  for (EventKind what : {EventKind::kCommand, EventKind::kKeyDown}) {
    log.clear();
    Event e = what == EventKind::kCommand ? Event::Command(200) : Event::Key(kKeyF2);
    g.HandleEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"pre", "focused", "post"}));
  }

  // Broadcasts reach everybody.
  log.clear();
  Event b = Event::Broadcast(300);
  g.HandleEvent(b);
  // Compares the number of entries and not their order, so the order in which a broadcast visits
  // the children is left open.
  EXPECT_EQ(log.size(), 4u);
}

TEST(GroupPhases, ConsumedInPreProcessNeverReachesTheFocusedView) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto owned_focused = std::make_unique<Recorder>(Rect(1, 0, 2, 1), "focused", &log);
  auto* focused = owned_focused.get();
  focused->options |= OptionFlag::kSelectable;
  auto owned_pre = std::make_unique<Recorder>(Rect(3, 0, 4, 1), "pre", &log, /*consume=*/true);
  auto* pre = owned_pre.get();
  pre->options |= OptionFlag::kPreProcess;
  auto owned_post = std::make_unique<Recorder>(Rect(0, 0, 1, 1), "post", &log);
  auto* post = owned_post.get();
  post->options |= OptionFlag::kPostProcess;
  g.Insert(std::move(owned_focused));
  g.Insert(std::move(owned_pre));
  g.Insert(std::move(owned_post));
  Event e = Event::Command(200);
  void* info = nullptr;
  g.HandleEvent(e);
  // Clearing an event leaves the address of the view that cleared it in message.info, which is how
  // the sender can learn who handled it.
  info = e.message.info;
  EXPECT_EQ(log, std::vector<std::string>{"pre"});
  EXPECT_EQ(e.what, EventKind::kNothing);
  EXPECT_EQ(info, pre);
}

TEST(GroupPhases, DisabledViewsGetNoFocusedOrMouseEvents) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto* v = g.Make<Recorder>(Rect(0, 0, 5, 5), "v", &log);
  // With kPreProcess set, an enabled view would be offered the command in the first phase. The
  // empty log therefore shows that being disabled outweighs the phase flag, while the broadcast
  // below still gets through.
  v->options |= OptionFlag::kSelectable | OptionFlag::kPreProcess;
  v->SetState(StateFlag::kDisabled, true);
  Event e = Event::Command(200);
  g.HandleEvent(e);
  EXPECT_TRUE(log.empty());
  Event b = Event::Broadcast(300);
  g.HandleEvent(b);
  EXPECT_EQ(log, std::vector<std::string>{"v"});
}

TEST(GroupPhases, MouseGoesToTheFrontmostViewUnderIt) {
  term::HeadlessTerminal t(40, 12);
  testing::TestApp app(t, SteadyClock(), false);
  std::vector<std::string> log;
  auto* g = app.Make<Group>(Rect(0, 0, 40, 12));
  g->Make<Recorder>(Rect(0, 0, 10, 10), "back", &log);
  // Inserted later, so it lies in front. The two rectangles overlap in columns 5 to 9 and rows 5
  // to 7.
  g->Make<Recorder>(Rect(5, 5, 15, 8), "front", &log);
  Event e;
  e.what = EventKind::kMouseDown;
  // This point is inside both views and must reach "front"; (2, 2) is inside "back" alone, and
  // (30, 11) hits neither, so three clicks leave two log entries.
  e.mouse.where = {6, 6};
  g->HandleEvent(e);
  // The kind is set again for each click, so the outcome does not depend on whether the previous
  // call cleared the event.
  e.what = EventKind::kMouseDown;
  e.mouse.where = {2, 2};
  g->HandleEvent(e);
  e.what = EventKind::kMouseDown;
  e.mouse.where = {30, 11};
  g->HandleEvent(e);
  EXPECT_EQ(log, (std::vector<std::string>{"front", "back"}));
}

TEST(GroupMessage, ReturnsTheHandlerOfAConsumedEvent) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto owned_a = std::make_unique<Recorder>(Rect(0, 0, 1, 1), "a", &log);
  auto owned_b = std::make_unique<Recorder>(Rect(1, 0, 2, 1), "b", &log, true);
  auto* b = owned_b.get();
  g.Insert(std::move(owned_a));
  g.Insert(std::move(owned_b));
  int sender = 0;
  // View "a" may see the broadcast but leaves it alone; "b" consumes it and is therefore the one
  // returned.
  EXPECT_EQ(Message(&g, EventKind::kBroadcast, 400, &sender), b);
  auto* none = g.Make<Group>(Rect(0, 0, 1, 1));
  // An empty group has nobody to consume the message, so the result is null, the same as for a
  // null receiver.
  EXPECT_EQ(Message(none, EventKind::kBroadcast, 400, &sender), nullptr);
  EXPECT_EQ(Message(nullptr, EventKind::kBroadcast, 400, &sender), nullptr);
}

// --- Tab order and data records -----------------------------------------------

// A control with a fixed-size data record: a 16-bit value.
// --- Ownership ------------------------------------------------------------------

// Notes its name in a log when it is deleted.
class Mortal : public View {
 public:
  Mortal(const Rect& r, std::string name, std::vector<std::string>* log) : View(r), name_(std::move(name)), log_(log) {}
  // Writes to the log during destruction, so the log must still exist then. Locals are destroyed
  // in reverse order, which is why the tests declare the log ahead of the group.
  ~Mortal() override { log_->push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

TEST(GroupOwnership, ChildrenGoWithTheGroupFrontFirst) {
  std::vector<std::string> log;
  {
    // The inner scope ends the group's life before the log is compared. Children added through
    // Make and through Insert are mixed to show that both are owned alike.
    Group g(Rect(0, 0, 10, 5));
    g.Make<Mortal>(Rect(0, 0, 1, 1), "back", &log);
    g.Insert(std::make_unique<Mortal>(Rect(1, 0, 2, 1), "middle", &log));
    g.Make<Mortal>(Rect(2, 0, 3, 1), "front", &log);
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"front", "middle", "back"}));
}

TEST(GroupOwnership, RemoveHandsTheChildBackAndTheGroupForgetsIt) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 10, 5));
  // A focused group passes the focus on to its selected child; without this the later check that
  // the removed view lost kFocused would prove nothing.
  g.SetState(StateFlag::kFocused, true);
  auto* kept = g.Make<Mortal>(Rect(0, 0, 1, 1), "kept", &log);
  auto* taken = g.Make<Mortal>(Rect(1, 0, 2, 1), "taken", &log);
  taken->options |= OptionFlag::kSelectable;
  // The view became selectable after it was inserted, so it is selected explicitly here.
  taken->Select();
  std::unique_ptr<View> back = g.Remove(taken);
  ASSERT_EQ(back.get(), taken);
  EXPECT_EQ(taken->Owner(), nullptr);
  EXPECT_EQ(g.Children(), std::vector<View*>{kept});
  EXPECT_NE(g.Current(), taken);
  EXPECT_FALSE(taken->GetState(StateFlag::kFocused));
  EXPECT_TRUE(log.empty());
  // Not a child (any more): nothing to hand back.
  EXPECT_EQ(g.Remove(taken), nullptr);
  // Deletes the view, so the raw pointer dangles from here on; the second Remove has to come
  // before this.
  back.reset();
  EXPECT_EQ(log, std::vector<std::string>{"taken"});
  // Inserted again, it belongs to the group once more.
  g.Insert(std::make_unique<Mortal>(Rect(1, 0, 2, 1), "again", &log));
  EXPECT_EQ(g.Children().size(), 2u);
}

TEST(GroupOwnership, DestroyTakesTheChildOutAtOnceAndDeletesItAfterTheEvent) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 10, 5));
  auto* child = g.Make<Mortal>(Rect(0, 0, 1, 1), "child", &log);
  View::Destroy(child);  // out at once, deleted after the event
  EXPECT_TRUE(g.Children().empty());
  EXPECT_TRUE(log.empty());
  // No event loop runs in this test, so it carries out the postponed deletion itself.
  View::FlushDestroyed();
  EXPECT_EQ(log, std::vector<std::string>{"child"});
}

class Field : public View {
 public:
  // Selectable from construction, so a field can become current as soon as it is inserted.
  Field(const Rect& r, uint16_t v) : View(r), value(v) { options |= OptionFlag::kSelectable; }
  uint16_t value;
};

TEST(GroupFocus, LastInsertedSelectableIsCurrentAndTabCyclesInInsertionOrder) {
  Group g(Rect(0, 0, 30, 10));
  auto owned_a = std::make_unique<Field>(Rect(0, 0, 5, 1), 1);
  auto* a = owned_a.get();
  auto owned_b = std::make_unique<Field>(Rect(0, 1, 5, 2), 2);
  auto* b = owned_b.get();
  auto owned_hidden = std::make_unique<Field>(Rect(0, 2, 5, 3), 3);
  auto* hidden = owned_hidden.get();
  auto owned_c = std::make_unique<Field>(Rect(0, 3, 5, 4), 4);
  auto* c = owned_c.get();
  g.Insert(std::move(owned_a));
  g.Insert(std::move(owned_b));
  g.Insert(std::move(owned_hidden));
  g.Insert(std::move(owned_c));
  hidden->Hide();
  EXPECT_EQ(g.Current(), c);
  // Forward from c, the last one inserted, wraps around to a.
  g.SelectNext(false);
  EXPECT_EQ(g.Current(), a);
  g.SelectNext(false);
  EXPECT_EQ(g.Current(), b);
  g.SelectNext(false);  // skips the hidden one
  EXPECT_EQ(g.Current(), c);
  // Backward from c passes over the hidden field as well and lands on b.
  g.SelectNext(true);
  EXPECT_EQ(g.Current(), b);
  EXPECT_TRUE(b->GetState(StateFlag::kSelected));
  EXPECT_FALSE(c->GetState(StateFlag::kSelected));
}

// A field that refuses to let the focus go (OptionFlag::kValidate) while its value is 0.
class Picky : public Field {
 public:
  using Field::Field;
  bool Valid(uint16_t command) override { return command == cmValid || command == cmCancel || value != 0; }
};

TEST(GroupFocus, ValidatingViewKeepsTheFocusWhileInvalid) {
  Group g(Rect(0, 0, 30, 10));
  g.SetState(StateFlag::kFocused, true);
  auto* other = g.Make<Field>(Rect(0, 1, 5, 2), 1);
  auto* picky = g.Make<Picky>(Rect(0, 0, 5, 1), 0);
  // The value is 0, so picky refuses any command but cmValid and cmCancel. The refusal makes
  // other->Focus() return false and leaves the current view as it was.
  picky->options |= OptionFlag::kValidate;
  ASSERT_EQ(g.Current(), picky);
  EXPECT_FALSE(other->Focus());
  EXPECT_EQ(g.Current(), picky);
  picky->value = 5;
  EXPECT_TRUE(other->Focus());
  EXPECT_EQ(g.Current(), other);
  EXPECT_TRUE(other->GetState(StateFlag::kFocused));
  EXPECT_FALSE(picky->GetState(StateFlag::kFocused));
}

// --- Modal runs ----------------------------------------------------------------------

// Turns the typed key 'o' into cmOK and 'x' into a valid value.
class Keys : public View {
 public:
  // Post-processing lets this view see keys that the focused field did not consume.
  explicit Keys(Field* f) : View(Rect(0, 0, 1, 1)), field(f) { options |= OptionFlag::kPostProcess; }
  void HandleEvent(Event& e) override {
    if (e.what != EventKind::kKeyDown) return;
    if (e.key.CharCode() == 'o')
      PutEvent(Event::Command(cmOK));
    else if (e.key.CharCode() == 'x')
      field->value = 7;
    else
      return;
    ClearEvent(e);
  }
  Field* field;
};

class CountingPicky : public Picky {
 public:
  using Picky::Picky;
  bool Valid(uint16_t command) override {
    bool ok = Picky::Valid(command);
    // Counts refusals of cmOK alone, so other validity queries made during the run do not disturb
    // the number.
    if (command == cmOK && !ok) ++refusals;
    return ok;
  }
  int refusals = 0;
};

TEST(ModalLoop, ValidRefusalKeepsTheDialogRunningUntilItAgrees) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto owned_d = std::make_unique<Dialog>(Rect(5, 2, 40, 12), "Check");
  auto* d = owned_d.get();
  auto* picky = d->Make<CountingPicky>(Rect(2, 2, 10, 3), 0);
  d->Make<Keys>(picky);
  // The first 'o' asks for OK while the value is 0 and is refused, 'x' sets the value to 7, and
  // the second 'o' is accepted: one refusal in total.
  t.PushText("oxo");
  // The field starts invalid (0).
  EXPECT_EQ(app.ExecuteDialog(*owned_d), cmOK);
  // The field can still be read because the dialog was passed by reference and owned_d keeps it
  // alive.
  EXPECT_EQ(picky->refusals, 1);
  EXPECT_EQ(picky->value, 7);  // what the accepted end left
}

TEST(ModalLoop, CancelIsNeverRefusedAndAnAgreeingDialogEndsOnOK) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  {
    auto owned_d = std::make_unique<Dialog>(Rect(5, 2, 40, 12), "Data");
    auto* d = owned_d.get();
    // At value 0 this field would refuse cmOK, yet its Valid lets cmCancel pass, so Esc can end
    // the run.
    d->Make<Picky>(Rect(2, 2, 10, 3), 0);  // refuses every other ending
    t.PushKey(kKeyEsc);
    EXPECT_EQ(app.ExecuteDialog(*owned_d), cmCancel);
  }
  {
    auto owned_d = std::make_unique<Dialog>(Rect(5, 2, 40, 12), "Data");
    auto* d = owned_d.get();
    auto* field = d->Make<Field>(Rect(2, 2, 10, 3), 41);
    d->Make<View>(Rect(0, 0, 1, 1));
    app.PutEvent(Event::Command(cmOK));
    EXPECT_EQ(app.ExecuteDialog(*owned_d), cmOK);
    EXPECT_EQ(field->value, 41);
    EXPECT_EQ(owned_d->Owner(), nullptr);  // taken out of the desktop again, still the caller's
  }
}

// A view that says its construction failed.
class Broken : public Dialog {
 public:
  Broken() : Dialog(Rect(0, 0, 20, 6), "x") {}
  // Fails the cmValid query, which asks whether the view is usable at all, and leaves other
  // commands to Dialog.
  bool Valid(uint16_t command) override { return command != cmValid && Dialog::Valid(command); }
};

TEST(ModalLoop, AViewThatFailedToBuildIsNotRun) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  // Queued as a probe: a dialog that did run would take this command, so finding it in the queue
  // afterwards shows that no loop was started.
  app.PutEvent(Event::Command(cmOK));
  EXPECT_EQ(app.ExecuteDialog(std::make_unique<Broken>()), cmCancel);
  Event e;
  app.GetEvent(e);  // the queued OK was not consumed by a run
  EXPECT_EQ(e.what, EventKind::kCommand);
  EXPECT_EQ(app.InsertWindow(std::make_unique<Broken>()), nullptr);
  View::FlushDestroyed();
}

TEST(ModalLoop, EndOfInputEndsADialogAsCancelled) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto owned_d = std::make_unique<Dialog>(Rect(5, 2, 40, 12), "Data");
  auto* d = owned_d.get();
  d->Make<Picky>(Rect(2, 2, 10, 3), 0);  // would refuse OK forever
  // No key is queued, so the end of input is the sole thing that can finish this run.
  t.Close();
  EXPECT_EQ(app.ExecuteDialog(std::move(owned_d)), cmCancel);
  EXPECT_TRUE(app.InputClosed());
}

TEST(ModalLoop, CommandSetIsRestoredAfterTheRun) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  // Disabled before the snapshot is taken, so that enabling the same range inside the dialog
  // really changes the set and the final comparison means something.
  View::DisableCommandRange(110, 160);
  CommandSet before = View::GetCommands();
  struct Changer : Dialog {
    Changer() : Dialog(Rect(0, 0, 30, 8), "c") {}
    void HandleEvent(Event& e) override {
      if (e.what == EventKind::kCommand && e.message.command == 500) {
        EnableCommandRange(110, 160);
        ClearEvent(e);
        return;
      }
      Dialog::HandleEvent(e);
    }
  };
  // Both commands wait in the queue before the run: 500 makes the dialog change the command set,
  // then cmCancel ends it.
  app.PutEvent(Event::Command(500));
  app.PutEvent(Event::Command(cmCancel));
  app.ExecuteDialog(std::make_unique<Changer>());
  EXPECT_EQ(View::GetCommands(), before);
}

}  // namespace
}  // namespace moldar::ui
