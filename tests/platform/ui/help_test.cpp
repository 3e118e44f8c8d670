// Help: the topic of the focused view on F1, the help window's scrolling
// and closing, and the status line's hint.
#include "platform/ui/help.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/status_line.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

// Keeps every screen it is shown, as text.
class RecordingTerminal : public term::HeadlessTerminal {
 public:
  using HeadlessTerminal::HeadlessTerminal;
  // The base class has to store the screen first, because RowText reads the rows back from it.
  void Present(const term::ScreenBuffer& screen) override {
    HeadlessTerminal::Present(screen);
    std::string text;
    for (int y = 0; y < screen.Height(); ++y) text += RowText(y) + "\n";
    screens.push_back(text);
  }
  // Searches all the screens presented so far, so text that was visible for a moment and then
  // covered or closed is still found.
  bool Showed(const std::string& what) const {
    for (const std::string& s : screens)
      if (s.find(what) != std::string::npos) return true;
    return false;
  }
  // The present screen in the same format as the recorded ones, one line for each row.
  std::string Whole() const {
    std::string text;
    for (int y = 0; y < Screen().Height(); ++y) text += RowText(y) + "\n";
    return text;
  }
  std::vector<std::string> screens;
};

constexpr uint16_t kWindowTopic = 500, kDialogTopic = 501;

std::string NumberedLines(const std::string& prefix, int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += prefix + " line " + std::to_string(i) + "\n";
  return text;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The help table is global to the process, so a copy is kept and put back in TearDown to keep
    // these topics out of other tests.
    saved_ = GlobalHelpTable();
    GlobalHelpTable().Set({
        {kNoHelpContext, "General", "", "General help text"},
        {kWindowTopic, "Window Keys", "Short hint", NumberedLines("window", 40)},
        {kDialogTopic, "Dialog Keys", "A hint far too long to stand beside the status line's keys, so it takes it",
         "Dialog help text"},
    });
  }
  void TearDown() override { GlobalHelpTable() = saved_; }
  HelpTable saved_;
};

TEST_F(HelpTest, F1ShowsTheFocusedWindowsTopicScrollsAndEscPutsTheScreenBack) {
  RecordingTerminal t(80, 25);
  testing::TestApp app(t);
  auto made = std::make_unique<Window>(Rect(5, 2, 40, 12), "Plain");
  made->help_ctx = kWindowTopic;
  app.InsertWindow(std::move(made));
  app.Flush();
  // Taken after the flush, when the window has reached the terminal; the last check compares
  // against it to show that closing the help leaves no trace.
  const std::string before = t.Whole();
  t.PushKey(kKeyF1);
  t.PushKey(kKeyPgDn);
  t.PushKey(kKeyEnd);
  t.PushKey(kKeyEsc);
  testing::RunQueued(t, app);
  EXPECT_TRUE(t.Showed("Window Keys"));
  EXPECT_TRUE(t.Showed("window line 1\n") || t.Showed("window line 1 "));
  // The 40th line does not fit on the first page, so finding it shows that the scrolling keys
  // worked.
  EXPECT_TRUE(t.Showed("window line 40"));
  EXPECT_EQ(t.Whole(), before);
}

TEST_F(HelpTest, F1InADialogShowsItsTopicAndAContextWithoutOneTheGeneralTopic) {
  RecordingTerminal t(80, 25);
  testing::TestApp app(t);
  auto dialog = std::make_unique<Dialog>(Rect(10, 5, 50, 15), "Ask");
  dialog->help_ctx = kDialogTopic;
  t.PushKey(kKeyF1);
  t.PushKey(kKeyEsc);  // closes the help
  t.PushKey(kKeyEsc);  // cancels the dialog
  // Closed after the keys are queued, so the run ends on the end of input at the latest and cannot
  // wait for more.
  t.Close();
  EXPECT_EQ(app.ExecuteDialog(*dialog), cmCancel);
  EXPECT_TRUE(t.Showed("Dialog help text"));

  RecordingTerminal t2(80, 25);
  testing::TestApp app2(t2);
  // No topic is registered under 777, so the lookup falls back to the general one.
  app2.InsertWindow(std::make_unique<Window>(Rect(5, 2, 40, 12), "No topic"))->help_ctx = 777;
  t2.PushKey(kKeyF1);
  t2.PushKey(kKeyEsc);
  testing::RunQueued(t2, app2);
  EXPECT_TRUE(t2.Showed("General help text"));
}

TEST_F(HelpTest, TheHelpWindowIsNeverOpenedTwiceAndFitsASmallScreen) {
  RecordingTerminal t(30, 8);
  testing::TestApp app(t);
  app.InsertWindow(std::make_unique<Window>(Rect(0, 0, 20, 6), "W"))->help_ctx = kWindowTopic;
  t.PushKey(kKeyF1);
  t.PushKey(kKeyF1);   // inside the help: no second window
  t.PushKey(kKeyEsc);  // closes the one there is
  t.PushKey(kKeyF4);   // reaches the window: it is closed
  testing::RunQueued(t, app);
  EXPECT_TRUE(t.Showed("Window Keys"));
  for (const std::string& s : t.screens) {
    size_t titles = 0;
    // Counts the title's occurrences in one recorded screen; a second help window showing its
    // title would raise the count to 2.
    for (size_t at = s.find("Window Keys"); at != std::string::npos; at = s.find("Window Keys", at + 1)) ++titles;
    EXPECT_LE(titles, 1u);
  }
  EXPECT_EQ(t.Whole().find("Window Keys"), std::string::npos);
}

// A status line whose hints come from the help table.
class HintLine : public StatusLine {
 public:
  using StatusLine::StatusLine;
  // An unknown context gives an empty hint, the same as a topic that has none.
  std::string Hint(uint16_t context) const override {
    const HelpTopic* topic = GlobalHelpTable().Find(context);
    return topic ? topic->hint : std::string();
  }
};

class HintApp : public Application {
 public:
  // Init is called here and not left to the base constructor, since a virtual call made during
  // base construction would not reach the InitStatusLine override below.
  explicit HintApp(term::Terminal& t) : Application(t) { Init(); }
  std::unique_ptr<View> InitStatusLine(const Rect& r) override {
    return std::make_unique<HintLine>(
        Rect(r.a.x, r.b.y - 1, r.b.x, r.b.y),
        NewStatusDef(0, 0xFFFF,
                     NewStatusKey("~Alt-X~ Exit", kKeyAltX, cmQuit) + NewStatusKey("~F10~ Menu", kKeyF10, 700)));
  }
};

TEST_F(HelpTest, TheStatusLineShowsTheFocusedViewsHintBesideOrInsteadOfItsKeys) {
  term::HeadlessTerminal t(80, 25);
  HintApp app(t);
  auto* line = dynamic_cast<StatusLine*>(app.StatusLine());
  ASSERT_NE(line, nullptr);
  auto* w = app.InsertWindow(std::make_unique<Window>(Rect(5, 2, 40, 12), "W"));
  w->help_ctx = kWindowTopic;
  // Idle lets the status line pick up the new context; the redraw and the flush then bring it to
  // the terminal, where RowText can read it.
  app.Idle();
  app.RedrawAll();
  app.Flush();
  // Searching backwards from position 0 tests whether the row starts with this text.
  EXPECT_EQ(t.RowText(24).rfind(" Alt-X Exit  F10 Menu │ Short hint", 0), 0u) << t.RowText(24);
  EXPECT_NE(line->ItemAt(2), nullptr);

  w->help_ctx = kDialogTopic;
  app.Idle();
  app.RedrawAll();
  app.Flush();
  EXPECT_EQ(t.RowText(24).rfind(" A hint far too long", 0), 0u) << t.RowText(24);
  EXPECT_TRUE(line->HintCoversItems());
  // Column 2 belonged to the Alt-X item a moment ago; with the hint drawn over the items, a
  // position no longer maps to one.
  EXPECT_EQ(line->ItemAt(2), nullptr);
  // The keys still work.
  Event key = Event::Key(kKeyF10);
  // The key event is rewritten in place into the command of the matching item, here 700 for F10.
  line->HandleEvent(key);
  EXPECT_EQ(key.what, EventKind::kCommand);
  EXPECT_EQ(key.message.command, 700);

  // The general topic has an empty hint, so the keys return and no separator follows them.
  w->help_ctx = kNoHelpContext;
  app.Idle();
  app.RedrawAll();
  app.Flush();
  EXPECT_EQ(t.RowText(24).rfind(" Alt-X Exit  F10 Menu  ", 0), 0u) << t.RowText(24);
}

}  // namespace
}  // namespace moldar::ui
