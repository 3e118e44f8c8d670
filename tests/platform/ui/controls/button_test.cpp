#include "platform/ui/button.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/ui/input_line.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

class ButtonTest : public testing::ControlsTest {
 protected:
  // A dialog at screen (10, 4): an input line, then "O~K~" (default) and
  // "~C~ancel"; the line has the focus.
  std::unique_ptr<Dialog> MakeDialog() {
    auto d = std::make_unique<Dialog>(Rect(10, 3, 50, 13), "Ask");
    line_ = d->Make<InputLine>(Rect(3, 2, 20, 3), 20);
    ok_ = d->Make<Button>(Rect(3, 6, 13, 8), "O~K~", cmOK, ButtonFlag::kDefault);
    cancel_ = d->Make<Button>(Rect(15, 6, 27, 8), "~C~ancel", cmCancel, ButtonFlag::kNormal);
    line_->Select();
    return d;
  }
  InputLine* line_ = nullptr;
  Button* ok_ = nullptr;
  Button* cancel_ = nullptr;
};

struct PressCase {
  const char* name;
  std::vector<uint16_t> keys;  // a key code, or 0 followed by a character to type
  uint16_t result;
  const char* text;  // the line's text read back (unless cancelled)
};

constexpr uint16_t kAltC = 0x2E00;
constexpr uint16_t kAltK = 0x2500;

TEST_F(ButtonTest, DefaultButtonAnswersEnterAndEscCancels) {
  const std::vector<PressCase> cases = {
      {"enter presses the default button", {kKeyEnter}, cmOK, ""},
      {"esc cancels", {kKeyEsc}, cmCancel, nullptr},
      {"enter on the focused default button", {kKeyTab, kKeyEnter}, cmOK, ""},
      {"a focused button takes the default role", {kKeyTab, kKeyTab, kKeyEnter}, cmCancel, nullptr},
      {"space presses the focused button", {kKeyTab, kKeyTab, kKeySpace}, cmCancel, nullptr},
      {"the default role goes back when the focus leaves", {kKeyTab, kKeyTab, kKeyTab, kKeyEnter}, cmOK, ""},
      {"alt + hot key anywhere", {kAltC}, cmCancel, nullptr},
      {"alt + hot key of the default button", {0, 'x', kAltK}, cmOK, "x"},
      {"the input line takes plain letters", {0, 'c', kKeyEnter}, cmOK, "c"},
      {"plain hot key when a button is focused", {kKeyTab, 0, 'c'}, cmCancel, nullptr},
  };
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    term::HeadlessTerminal term(80, 25);
    testing::TestApp a(term);
    for (size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == 0) {
        term.PushText(std::string(1, static_cast<char>(c.keys[++i])));
      } else {
        term.PushKey(c.keys[i]);
      }
    }
    term.Close();
    std::unique_ptr<Dialog> d = MakeDialog();
    uint16_t result = a.ExecuteDialog(*d);
    View::FlushDestroyed();
    EXPECT_EQ(result, c.result);
    if (c.text) {
      EXPECT_EQ(line_->Text(), c.text);
    }
  }
}

TEST_F(ButtonTest, ClickReleasedOnTheButtonPressesIt) {
  Click({27, 10});  // on Cancel's face
  EXPECT_EQ(Run(MakeDialog()), cmCancel);
}

TEST_F(ButtonTest, PressDraggedOffTheButtonDoesNothing) {
  t_.PushMouse(term::MouseAction::kDown, {27, 10}, term::kLeftButton);
  t_.PushMouse(term::MouseAction::kMove, {27, 20}, term::kLeftButton);
  t_.PushMouse(term::MouseAction::kUp, {27, 20}, 0);
  // The press focused Cancel without pressing it: Tab twice reaches OK.
  Key(kKeyTab);
  Key(kKeyTab);
  Key(kKeyEnter);
  EXPECT_EQ(Run(MakeDialog()), cmOK);
}

TEST_F(ButtonTest, FaceShadowAndColours) {
  Show(MakeDialog());
  // OK at dialog (3, 6) is screen (13, 10): face of 9 cells, shadow beside
  // and below.
  EXPECT_EQ(Cells(13, 10, 10), "   OK    ▄");
  EXPECT_EQ(Cells(13, 11, 10), " ▀▀▀▀▀▀▀▀▀");
  EXPECT_EQ(Attr(13, 10), DialogAttr(11));  // the default button
  EXPECT_EQ(Attr(17, 10), DialogAttr(14));  // its hot key K
  EXPECT_EQ(Attr(22, 10), DialogAttr(15));  // shadow
  EXPECT_EQ(Cells(25, 10, 12), "  Cancel   ▄");
  EXPECT_EQ(Attr(25, 10), DialogAttr(10));
  // Focused, Cancel takes the default role and OK shows as a normal button.
  Key(kKeyTab);
  Key(kKeyTab);
  Pump();
  EXPECT_TRUE(cancel_->IsDefault());
  EXPECT_FALSE(ok_->IsDefault());
  EXPECT_EQ(Attr(25, 10), DialogAttr(12));
  EXPECT_EQ(Attr(13, 10), DialogAttr(10));
}

TEST_F(ButtonTest, ButtonOfADisabledCommandIsGreyAndDeaf) {
  constexpr uint16_t kCommand = 200;
  View::DisableCommand(kCommand);
  auto d = std::make_unique<Dialog>(Rect(10, 3, 50, 13), "Ask");
  auto* b = d->Make<Button>(Rect(3, 6, 13, 8), "~G~o", kCommand, ButtonFlag::kDefault | ButtonFlag::kBroadcast);
  int pressed = 0;
  struct Counter : View {
    int* n;
    explicit Counter(int* count) : View(Rect(0, 0, 0, 0)), n(count) { event_mask |= EventKind::kBroadcast; }
    void HandleEvent(Event& e) override {
      if (e.what == EventKind::kBroadcast && e.message.command == 200) ++*n;
    }
  };
  d->Make<Counter>(&pressed);
  Show(std::move(d));
  EXPECT_TRUE(b->GetState(StateFlag::kDisabled));
  EXPECT_EQ(Attr(14, 10), DialogAttr(13));
  Key(kKeyEnter);
  Key(0x2200);  // Alt-G
  Pump();
  EXPECT_EQ(pressed, 0);
  // Enabling the command (announced in idle time) brings it back.
  View::EnableCommand(kCommand);
  Pump();
  EXPECT_FALSE(b->GetState(StateFlag::kDisabled));
  Key(kKeyEnter);
  Key(0x2200);
  Pump();
  EXPECT_EQ(pressed, 2);
}

}  // namespace
}  // namespace moldar::ui
