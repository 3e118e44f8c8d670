// The status line: drawing, keys, mouse and definitions per help context.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/window.h"
#include "support/menu_app.h"

namespace moldar::ui {
namespace {

using namespace testing;

// Runs a status line in a headless terminal and checks the attributes it draws, the commands its
// keys and clicks give, and the definition it picks for the help context in use. Scripted steps
// queue keys or mouse events, and later steps read the bottom row and the commands the application
// received. The fixture's tests share the sample status line, while the last test builds its own
// with two definitions and a hint.
constexpr uint8_t kNormal = 0x70, kDisabled = 0x78, kHot = 0x74, kSelected = 0x20, kSelectedHot = 0x24;
// The terminal's 25 rows count from 0.
constexpr int kBottom = 24;

class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() : t_(80, 25), app_(t_, SampleMenu(), SampleStatus()) {}
  // Runs even when a test fails halfway, so a command disabled there does not stay disabled for
  // the next one. Commands from 256 up are always enabled and need no reset.
  ~StatusLineTest() override { View::EnableCommandRange(100, 255); }

  term::HeadlessTerminal t_;
  MenuApp app_;
};

TEST_F(StatusLineTest, DrawsItsItemsWithHotKeysHighlighted) {
  app_.Script({[&] {
    // Each item takes its text and a blank on either side: 12 + 17 + 15 + 13 + 13 = 70 columns.
    // The last item's closing blank and the ten free columns make the 11 spaces. The F10 item has
    // no text and takes no room.
    EXPECT_EQ(t_.RowText(kBottom),
              " Alt-X Exit  Ctrl-Home First  Ctrl-End Last  Ctrl-N Next  Ctrl-P Prev" + std::string(11, ' '));
    EXPECT_EQ(AttrAt(t_, 0, kBottom), kNormal);
    for (int x = 1; x <= 5; ++x) EXPECT_EQ(AttrAt(t_, x, kBottom), kHot) << x;  // "Alt-X"
    EXPECT_EQ(AttrAt(t_, 7, kBottom), kNormal);                                 // "Exit"
    EXPECT_EQ(AttrAt(t_, 13, kBottom), kHot);                                   // "Ctrl-Home"
  }});
}

TEST_F(StatusLineTest, KeysBecomeTheirCommands) {
  app_.Script({
      [&] { t_.PushKey(kKeyF10); },  // the item without text
      [&] {
        EXPECT_EQ(app_.commands, std::vector<uint16_t>{cmMenu});
        EXPECT_EQ(MenuApp::Running(), app_.Bar());
        t_.PushKey(kKeyEsc);
        t_.PushKey(0x310E);  // Ctrl-N
      },
      [&] {
        EXPECT_EQ(app_.commands, (std::vector<uint16_t>{cmMenu, kCmGetNext}));
        t_.PushKey(kKeyAltX);
      },
      [&] { ADD_FAILURE() << "Alt-X should have ended the program"; },
  });
  // Checked after the script because cmQuit ends the program; the step above is reached, and
  // fails, only if the program goes on.
  EXPECT_EQ(app_.commands.back(), cmQuit);
}

TEST_F(StatusLineTest, ItemsOfDisabledCommandsAreGreyedAndTheirKeysDoNothing) {
  app_.Script({
      [&] { View::DisableCommand(kCmGetFirst); },
      [&] {
        // " Ctrl-Home First " covers columns 12..28.
        for (int x = 12; x <= 28; ++x) EXPECT_EQ(AttrAt(t_, x, kBottom), kDisabled) << x;
        // A key and a click for the same greyed item, column 20 being inside 12..28; neither may
        // give a command.
        t_.PushKey(kKeyCtrlHome);
        Click(t_, {20, kBottom});
      },
      [&] {
        EXPECT_TRUE(app_.commands.empty());
        // Enabled in one step and looked at in the next, so that the line can redraw in between.
        View::EnableCommand(kCmGetFirst);
      },
      [&] {
        EXPECT_EQ(AttrAt(t_, 13, kBottom), kHot);
        t_.PushKey(kKeyCtrlHome);
      },
      [&] { EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmGetFirst}); },
  });
}

TEST_F(StatusLineTest, AClickGivesTheCommandOfTheItemReleasedOn) {
  const Point next{50, kBottom};  // " Ctrl-N Next " covers 44..56
  app_.Script({
      [&] { t_.PushMouse(term::MouseAction::kDown, next, term::kLeftButton); },
      [&] {
        // While the button is held the item shows pressed.
        EXPECT_EQ(AttrAt(t_, 44, kBottom), kSelected);
        EXPECT_EQ(AttrAt(t_, 45, kBottom), kSelectedHot);
        t_.PushMouse(term::MouseAction::kUp, next, 0);
      },
      [&] {
        EXPECT_EQ(app_.commands, std::vector<uint16_t>{kCmGetNext});
        EXPECT_EQ(AttrAt(t_, 45, kBottom), kHot);
        // The press follows the mouse: released on another item, that one;
        // released past the items, nothing.
        t_.PushMouse(term::MouseAction::kDown, next, term::kLeftButton);
        // Column 60 lies in " Ctrl-P Prev ", which covers 57..69, so the drag gives that item's
        // command although it began on Next.
        t_.PushMouse(term::MouseAction::kMove, {60, kBottom}, term::kLeftButton);
        t_.PushMouse(term::MouseAction::kUp, {60, kBottom}, 0);
        t_.PushMouse(term::MouseAction::kDown, next, term::kLeftButton);
        // Columns 75 and 78 lie past 69, where the last item ends, so neither this drag nor the
        // click below adds a command.
        t_.PushMouse(term::MouseAction::kMove, {75, kBottom}, term::kLeftButton);
        t_.PushMouse(term::MouseAction::kUp, {75, kBottom}, 0);
        Click(t_, {78, kBottom});
      },
      [&] {
        EXPECT_EQ(app_.commands, (std::vector<uint16_t>{kCmGetNext, kCmGetPrev}));
      },
  });
}

// Definitions per help context, and a hint.
class HintedStatusLine : public StatusLine {
 public:
  using StatusLine::StatusLine;
  // A hint is drawn behind a bar after the items. An empty one leaves the bar out, which the blank
  // tenth character of the compared row shows.
  std::string Hint(uint16_t context) const override { return context == 150 ? "Shows the record" : ""; }
};

// Contexts 120 and 150 fall in the second definition, 200 in neither. The + joins definitions just
// as it joins the keys within one.
std::unique_ptr<StatusDef> TwoDefs() {
  return NewStatusDef(0, 99, NewStatusKey("~F1~ Help", kKeyF1, cmHelp)) +
         NewStatusDef(100, 199, NewStatusKey("~F2~ Save", kKeyF2, 300) + NewStatusKey("", kKeyF3, 301));
}

TEST(StatusLineDefsTest, TheDefinitionFollowsTheHelpContextOfTheViewInUse) {
  term::HeadlessTerminal t(80, 25);
  auto menu = NewMenu(NewSubMenu("~R~ecord", kNoHelpContext,
                                 NewMenu(NewItem("~S~how", "", 0, 400, 150) + NewItem("~H~ide", "", 0, 401))));
  MenuApp app(t, std::move(menu), TwoDefs(), nullptr, [](const Rect& r, std::unique_ptr<StatusDef> d) {
    return std::make_unique<HintedStatusLine>(r, std::move(d));
  });
  Window* w = nullptr;
  app.Script({
      [&] {
        EXPECT_EQ(t.RowText(24).substr(0, 10), " F1 Help  ");
        // A menu item's help context while it is highlighted.
        t.PushKey(text::PcAltCode(U'r'), text::kAltShift);
      },
      [&] {
        // Opening the menu highlights its first item, Show, whose context 150 selects the second
        // definition and has a hint.
        EXPECT_EQ(app.Status()->HelpContext(), 150);
        EXPECT_EQ(Cells(t, 0, 24, 30), " F2 Save │ Shows the record   ");
        t.PushKey(kKeyF3);  // mapped though not shown; 301 is no item: the menu closes, the command runs
      },
      [&] {
        EXPECT_EQ(app.commands.back(), 301);
        EXPECT_EQ(app.Status()->HelpContext(), kNoHelpContext);
        EXPECT_EQ(t.RowText(24).substr(0, 10), " F1 Help  ");
        // A focused window's help context.
        auto window = std::make_unique<Window>(Rect(5, 2, 40, 10), "W");
        window->help_ctx = 120;
        // The application takes over the window; the pointer is kept so that a later step can
        // change its help context.
        w = app.InsertWindow(std::move(window));
      },
      [&] {
        EXPECT_EQ(t.RowText(24).substr(0, 12), " F2 Save    ");
        t.PushKey(kKeyF2);
        // F2 was queued while the second definition was current and must still give 300, though
        // the context leaves that range in the same step.
        w->help_ctx = 200;  // no definition covers it: an empty line
      },
      [&] {
        EXPECT_EQ(app.commands.back(), 300);
        EXPECT_EQ(app.Status()->CurrentDef(), nullptr);
        EXPECT_EQ(t.RowText(24), std::string(80, ' '));
        // Without a definition the key maps to nothing. The next step would see 300 in either
        // case; the full list after the script, with a single 300, shows that no second command
        // came.
        t.PushKey(kKeyF2);
      },
      [&] { EXPECT_EQ(app.commands.back(), 300); },
  });
  // Then the end of input.
  EXPECT_EQ(app.commands, (std::vector<uint16_t>{301, 300, cmQuit}));
}

}  // namespace
}  // namespace moldar::ui
