#include "platform/ui/group.h"

#include <gtest/gtest.h>

#include <cstring>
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
    event_mask |= EventKind::kBroadcast;
  }
  void HandleEvent(Event& e) override {
    View::HandleEvent(e);
    if (e.what == EventKind::kNothing) return;
    log_->push_back(name_);
    if (consume_) ClearEvent(e);
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool consume_;
};

TEST(GroupPhases, PreProcessThenFocusedThenPostProcess) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto* post = new Recorder(Rect(0, 0, 1, 1), "post", &log);
  post->options |= OptionFlag::kPostProcess;
  auto* focused = new Recorder(Rect(1, 0, 2, 1), "focused", &log);
  focused->options |= OptionFlag::kSelectable;
  auto* other = new Recorder(Rect(2, 0, 3, 1), "other", &log);
  auto* pre = new Recorder(Rect(3, 0, 4, 1), "pre", &log);
  pre->options |= OptionFlag::kPreProcess;
  g.Insert(post);
  g.Insert(focused);
  g.Insert(other);
  g.Insert(pre);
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
  EXPECT_EQ(log.size(), 4u);
}

TEST(GroupPhases, ConsumedInPreProcessNeverReachesTheFocusedView) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto* focused = new Recorder(Rect(1, 0, 2, 1), "focused", &log);
  focused->options |= OptionFlag::kSelectable;
  auto* pre = new Recorder(Rect(3, 0, 4, 1), "pre", &log, /*consume=*/true);
  pre->options |= OptionFlag::kPreProcess;
  auto* post = new Recorder(Rect(0, 0, 1, 1), "post", &log);
  post->options |= OptionFlag::kPostProcess;
  g.Insert(focused);
  g.Insert(pre);
  g.Insert(post);
  Event e = Event::Command(200);
  void* info = nullptr;
  g.HandleEvent(e);
  info = e.message.info;
  EXPECT_EQ(log, std::vector<std::string>{"pre"});
  EXPECT_EQ(e.what, EventKind::kNothing);
  EXPECT_EQ(info, pre);
}

TEST(GroupPhases, DisabledViewsGetNoFocusedOrMouseEvents) {
  std::vector<std::string> log;
  Group g(Rect(0, 0, 20, 10));
  auto* v = new Recorder(Rect(0, 0, 5, 5), "v", &log);
  v->options |= OptionFlag::kSelectable | OptionFlag::kPreProcess;
  g.Insert(v);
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
  auto* g = new Group(Rect(0, 0, 40, 12));
  app.Insert(g);
  g->Insert(new Recorder(Rect(0, 0, 10, 10), "back", &log));
  g->Insert(new Recorder(Rect(5, 5, 15, 8), "front", &log));
  Event e;
  e.what = EventKind::kMouseDown;
  e.mouse.where = {6, 6};
  g->HandleEvent(e);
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
  auto* a = new Recorder(Rect(0, 0, 1, 1), "a", &log);
  auto* b = new Recorder(Rect(1, 0, 2, 1), "b", &log, true);
  g.Insert(a);
  g.Insert(b);
  int sender = 0;
  EXPECT_EQ(Message(&g, EventKind::kBroadcast, 400, &sender), b);
  auto* none = new Group(Rect(0, 0, 1, 1));
  g.Insert(none);
  EXPECT_EQ(Message(none, EventKind::kBroadcast, 400, &sender), nullptr);
  EXPECT_EQ(Message(nullptr, EventKind::kBroadcast, 400, &sender), nullptr);
}

// --- Tab order and data records -----------------------------------------------

// A control with a fixed-size data record: a 16-bit value.
class Field : public View {
 public:
  Field(const Rect& r, uint16_t v) : View(r), value(v) { options |= OptionFlag::kSelectable; }
  size_t DataSize() const override { return sizeof(uint16_t); }
  void GetData(void* rec) override { std::memcpy(rec, &value, sizeof value); }
  void SetData(const void* rec) override { std::memcpy(&value, rec, sizeof value); }
  uint16_t value;
};

TEST(GroupData, RecordFollowsInsertionOrderAndSkipsViewsWithoutData) {
  Group g(Rect(0, 0, 30, 10));
  auto* a = new Field(Rect(0, 0, 5, 1), 1);
  auto* label = new View(Rect(0, 1, 5, 2));
  auto* b = new Field(Rect(0, 2, 5, 3), 2);
  auto* c = new Field(Rect(0, 3, 5, 4), 3);
  g.Insert(a);
  g.Insert(label);
  g.Insert(b);
  g.Insert(c);
  c->MakeFirst();  // Z order changes nothing: c is already in front
  ASSERT_EQ(g.DataSize(), 6u);
  uint16_t rec[3] = {};
  g.GetData(rec);
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[1], 2);
  EXPECT_EQ(rec[2], 3);
  uint16_t in[3] = {10, 20, 30};
  g.SetData(in);
  EXPECT_EQ(a->value, 10);
  EXPECT_EQ(b->value, 20);
  EXPECT_EQ(c->value, 30);
}

TEST(GroupFocus, LastInsertedSelectableIsCurrentAndTabCyclesInInsertionOrder) {
  Group g(Rect(0, 0, 30, 10));
  auto* a = new Field(Rect(0, 0, 5, 1), 1);
  auto* b = new Field(Rect(0, 1, 5, 2), 2);
  auto* hidden = new Field(Rect(0, 2, 5, 3), 3);
  auto* c = new Field(Rect(0, 3, 5, 4), 4);
  g.Insert(a);
  g.Insert(b);
  g.Insert(hidden);
  g.Insert(c);
  hidden->Hide();
  EXPECT_EQ(g.Current(), c);
  g.SelectNext(false);
  EXPECT_EQ(g.Current(), a);
  g.SelectNext(false);
  EXPECT_EQ(g.Current(), b);
  g.SelectNext(false);  // skips the hidden one
  EXPECT_EQ(g.Current(), c);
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
  auto* picky = new Picky(Rect(0, 0, 5, 1), 0);
  picky->options |= OptionFlag::kValidate;
  auto* other = new Field(Rect(0, 1, 5, 2), 1);
  g.Insert(other);
  g.Insert(picky);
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
    if (command == cmOK && !ok) ++refusals;
    return ok;
  }
  int refusals = 0;
};

TEST(ModalLoop, ValidRefusalKeepsTheDialogRunningUntilItAgrees) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto* d = new Dialog(Rect(5, 2, 40, 12), "Check");
  auto* picky = new CountingPicky(Rect(2, 2, 10, 3), 0);
  d->Insert(picky);
  d->Insert(new Keys(picky));
  t.PushText("oxo");
  uint16_t rec = 0;  // set into the field: invalid at first
  EXPECT_EQ(app.ExecuteDialog(d, &rec), cmOK);
  EXPECT_EQ(picky->refusals, 1);
  EXPECT_EQ(rec, 7);  // read back after the accepted end
}

TEST(ModalLoop, CancelIsNeverRefusedAndDataIsReadBackOnlyWhenAccepted) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  {
    auto* d = new Dialog(Rect(5, 2, 40, 12), "Data");
    d->Insert(new Picky(Rect(2, 2, 10, 3), 0));
    uint16_t rec = 0;
    t.PushKey(kKeyEsc);
    EXPECT_EQ(app.ExecuteDialog(d, &rec), cmCancel);
    EXPECT_EQ(rec, 0);
  }
  {
    auto* d = new Dialog(Rect(5, 2, 40, 12), "Data");
    d->Insert(new Field(Rect(2, 2, 10, 3), 0));
    uint16_t rec = 41;
    struct Bump : View {
      Bump() : View(Rect(0, 0, 1, 1)) {}
      size_t DataSize() const override { return 0; }
    };
    d->Insert(new Bump());
    app.PutEvent(Event::Command(cmOK));
    EXPECT_EQ(app.ExecuteDialog(d, &rec), cmOK);
    EXPECT_EQ(rec, 41);  // set into the field, read back unchanged
  }
}

// A view that says its construction failed.
class Broken : public Dialog {
 public:
  Broken() : Dialog(Rect(0, 0, 20, 6), "x") {}
  bool Valid(uint16_t command) override { return command != cmValid && Dialog::Valid(command); }
};

TEST(ModalLoop, AViewThatFailedToBuildIsNotRun) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  app.PutEvent(Event::Command(cmOK));
  EXPECT_EQ(app.ExecuteDialog(new Broken(), nullptr), cmCancel);
  Event e;
  app.GetEvent(e);  // the queued OK was not consumed by a run
  EXPECT_EQ(e.what, EventKind::kCommand);
  EXPECT_EQ(app.InsertWindow(new Broken()), nullptr);
  View::FlushDestroyed();
}

TEST(ModalLoop, EndOfInputEndsADialogAsCancelled) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
  auto* d = new Dialog(Rect(5, 2, 40, 12), "Data");
  d->Insert(new Picky(Rect(2, 2, 10, 3), 0));  // would refuse OK forever
  t.Close();
  EXPECT_EQ(app.ExecuteDialog(d, nullptr), cmCancel);
  EXPECT_TRUE(app.InputClosed());
}

TEST(ModalLoop, CommandSetIsRestoredAfterTheRun) {
  term::HeadlessTerminal t(60, 20);
  testing::TestApp app(t);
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
  app.PutEvent(Event::Command(500));
  app.PutEvent(Event::Command(cmCancel));
  app.ExecuteDialog(new Changer(), nullptr);
  EXPECT_EQ(View::GetCommands(), before);
}

}  // namespace
}  // namespace moldar::ui
