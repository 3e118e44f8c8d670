// The application frame on a headless terminal: menu bar row, status line,
// start-up state, check marks, dispatch, About box, window handling.
#include "app/utility_app.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "app/app_commands.h"
#include "app/command_table.h"
#include "app/indicators.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "dialogs/create_file_command.h"
#include "platform/sys/memory_info.h"
#include "platform/text/pc_keys.h"
#include "platform/text/utf8.h"
#include "platform/ui/desktop.h"
#include "platform/ui/history_store.h"
#include "platform/ui/window.h"
#include "record/sound.h"
#include "views/busy_notice.h"

namespace moldar::app {
namespace {

using testing::AppHarness;

// Reads columns x0 up to but not including x1 of row y from the program's own screen buffer.
// Callers Flush first, so that pending drawing is in the cells.
std::string Cells(const ui::Program& app, int x0, int x1, int y) {
  std::string out;
  for (int x = x0; x < x1; ++x) text::AppendUtf8(out, app.Screen().At(x, y).ch);
  return out;
}

TEST(UtilityAppTest, MenuBarRowWithClockAndMemoryFigure) {
  AppHarness h;
  UtilityApp& app = h.Start();
  app.Flush();
  const std::string row = h.Row(0);
  // rfind with position 0 matches at the start of the row or not at all, which makes this a prefix
  // test.
  EXPECT_EQ(row.rfind("  \u2261  File  Input  Output  View  Locks  Window  Misc", 0), 0u) << row;
  // The clock in the last six columns, the figure in the seven before the
  // column that stays the bar's.
  const std::string clock = Cells(app, 74, 80, 0);
  EXPECT_TRUE(std::regex_match(clock, std::regex("(0[1-9]|1[0-2]):[0-5][0-9][ap]"))) << clock;
  EXPECT_EQ(clock, app.ClockIndicator->TimeText());
  const std::string figure = Cells(app, 66, 73, 0);
  // The expected text is built from the value the indicator holds, since a fresh reading of free
  // memory could differ by now. It is set to the right in six columns with a blank after it,
  // filling columns 66 to 72.
  std::string expected = sys::FormatMemoryFigure(app.HeapIndicator->OldMem, 6);
  expected = std::string(6 - expected.size(), ' ') + expected + " ";
  EXPECT_EQ(figure, expected);
  EXPECT_NE(app.HeapIndicator->OldMem, 0u);
  EXPECT_EQ(Cells(app, 73, 74, 0), " ");
}

// The key browser's "Working..." notice is on the program's own desktop,
// hidden until a long read brings it forward, and closing every window
// (as Close does) leaves it there.
TEST(UtilityAppTest, TheBusyNoticeIsOnTheDesktopAndOutlivesCloseAll) {
  AppHarness h;
  UtilityApp& app = h.Start();
  views::BusyNoticeWindow* notice = views::FindBusyNotice(app.GetDesktop());
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->GetState(ui::StateFlag::kVisible));
  app.CloseAllWindows();
  EXPECT_EQ(views::FindBusyNotice(app.GetDesktop()), notice);
  {
    // The notice is visible for as long as this object lives; the inner block ends it before the
    // last check.
    views::BusyNoticeScope busy;
    EXPECT_TRUE(notice->GetState(ui::StateFlag::kVisible));
    EXPECT_EQ(app.GetDesktop()->Front(), notice) << "in front while the read runs";
  }
  EXPECT_FALSE(notice->GetState(ui::StateFlag::kVisible));
}

TEST(UtilityAppTest, FileMenuIsDroppedAtStart) {
  AppHarness h;
  // The harness normally takes the queued Alt-F away; here it stays, so that the test can fetch it
  // and hand it to the program itself.
  h.Start({}, /*take_alt_f=*/false);
  ui::Event first;
  h.App().GetEvent(first);
  ASSERT_EQ(first.what, ui::EventKind::kKeyDown);
  EXPECT_EQ(first.key.code, text::kKeyAltF);
  h.App().HandleEvent(first);  // the menu runs until the Esc that follows
  // By now the menu has closed again, so the recorded screens are searched. All four texts must
  // stand on the same screen, which shows the whole menu was open at once.
  bool seen = false;
  for (const std::string& screen : h.Terminal().Shown())
    if (screen.find("Open...") != std::string::npos && screen.find("Ctrl-O") != std::string::npos &&
        screen.find("Unload Manager") != std::string::npos && screen.find("Alt-X") != std::string::npos)
      seen = true;
  EXPECT_TRUE(seen);
}

TEST(UtilityAppTest, StatusLineKeys) {
  AppHarness h;
  h.Start();
  h.App().Flush();
  const std::string row = h.Row(24);
  // Each search begins where the previous text was found, so the order of the items is checked
  // along with their presence.
  size_t at = 0;
  for (const char* text : {"Alt-X Exit", "Ctrl-Home First", "Ctrl-End Last", "Ctrl-N Next", "Ctrl-P Prev"}) {
    const size_t found = row.find(text, at);
    ASSERT_NE(found, std::string::npos) << text << " in " << row;
    at = found;
  }
  EXPECT_EQ(row.find("F10"), std::string::npos);
}

TEST(UtilityAppTest, StartsWithNoFileNoLocksKeyPathOne) {
  AppHarness h;
  UtilityApp& app = h.Start();
  EXPECT_TRUE(h.alt_f_was_queued);
  EXPECT_FALSE(app.File.IsOpen());
  for (uint16_t c = kRecordCommands.first; c <= kRecordCommands.last; ++c)
    EXPECT_FALSE(ui::View::CommandEnabled(c)) << c;
  for (uint16_t c : std::initializer_list<uint16_t>{100, 101, 102, 103, 104, 105, 201, 202, 203, 204, 205, 206, 216})
    EXPECT_TRUE(ui::View::CommandEnabled(c)) << c;
  EXPECT_TRUE(app.IsChecked(cmNoLocks));
  EXPECT_TRUE(app.IsChecked(cmInputKeyPath));
  EXPECT_TRUE(app.IsChecked(cmOutputKeyPath));
  EXPECT_EQ(app.LockBias, 0);
  EXPECT_FALSE(app.PositionValid);
  EXPECT_EQ(app.IndicatorWindow, nullptr);
  EXPECT_EQ(ui::GlobalHistory().Capacity(), 2048u);
  EXPECT_TRUE(app.Policy.ErrorStatuses().Contains(9));
  EXPECT_EQ(app.Policy.Prompt(), &app.ErrorDialog);
}

TEST(UtilityAppTest, AFileCreatedByTheCreateCommandLeavesTheNoFileState) {
  AppHarness h;
  UtilityApp& app = h.Start();
  // The command sets are first put the wrong way round, file commands off and record commands on.
  // The broadcast then has to change both; starting from the normal state, a broadcast that did
  // nothing would pass.
  ui::View::DisableCommandRange(kFileCommands.first, kFileCommands.last);
  ui::View::EnableCommandRange(kRecordCommands.first, kRecordCommands.last);
  ui::Message(&app, ui::EventKind::kBroadcast, dialogs::cmFileCreated, &app.File);
  for (uint16_t c = kFileCommands.first; c <= kFileCommands.last; ++c) EXPECT_TRUE(ui::View::CommandEnabled(c)) << c;
  for (uint16_t c = kRecordCommands.first; c <= kRecordCommands.last; ++c)
    EXPECT_FALSE(ui::View::CommandEnabled(c)) << c;
}

TEST(UtilityAppTest, LockModeChosenTwiceStaysChecked) {
  AppHarness h;
  UtilityApp& app = h.Start();
  struct Case {
    uint16_t command;
    uint16_t bias;
  } cases[] = {{cmSingleNowaitLocks, 200},
               {cmSingleWaitLocks, 100},
               {cmMultipleNowaitLocks, 400},
               {cmMultipleWaitLocks, 300},
               {cmNoLocks, 0}};
  for (const Case& c : cases) {
    // The second round chooses a mode that is already checked. The toggle alone would clear its
    // mark, so the mark survives because the whole group is set again afterwards.
    for (int twice = 0; twice < 2; ++twice) {
      h.Command(c.command);  // the menu bar toggles first, then the group is set
      EXPECT_EQ(app.LockBias, c.bias) << c.command;
      // Counts through the lock commands by number, so the five must stay consecutive, with
      // cmNoLocks first and cmMultipleWaitLocks last.
      for (uint16_t other = cmNoLocks; other <= cmMultipleWaitLocks; ++other)
        EXPECT_EQ(app.IsChecked(other), other == c.command) << c.command << " / " << other;
    }
  }
}

TEST(UtilityAppTest, CommandsOutsideTheTableAreLeftAlone) {
  AppHarness h;
  UtilityApp& app = h.Start();
  for (uint16_t command : std::initializer_list<uint16_t>{1053, 1100, 300, 900}) {
    ui::Event e = ui::Event::Command(command);
    app.HandleEvent(e);
    // An event that was dealt with is cleared to kNothing. These must still be commands
    // afterwards, so that another handler can take them; the known command below shows the
    // opposite outcome.
    EXPECT_EQ(e.what, ui::EventKind::kCommand) << command;
  }
  EXPECT_TRUE(app.IsChecked(cmNoLocks));
  ui::Event known = ui::Event::Command(cmClearBuffer);  // enabled with no file, does nothing
  app.HandleEvent(known);
  EXPECT_EQ(known.what, ui::EventKind::kNothing);
}

TEST(UtilityAppTest, EveryMenuCommandHasItsRoutine) {
  for (uint16_t command = cmOpen; command <= cmOutputDevice; ++command) {
    const CommandEntry* entry = FindCommand(command);
    if (entry == nullptr) continue;  // numbers no menu uses
    EXPECT_NE(entry->routine, nullptr) << command;
  }
  // The loop above skips numbers without an entry and would also skip a command lost from the
  // table. These commands are therefore looked up by name.
  for (uint16_t command : {cmRecover, cmLoad, cmSave, cmClone, cmCreate, cmPageSize, cmPrint, cmColors})
    EXPECT_NE(FindCommand(command), nullptr) << command;
}

TEST(UtilityAppTest, FileAndMiscDialogsOpenFromTheirCommands) {
  const std::pair<uint16_t, const char*> cases[] = {
      {cmCreate, "Create File"},       {cmRecover, "Record File to Recover"},
      {cmLoad, "Record File to Load"}, {cmSave, "Record File to Save"},
      {cmClone, "File to Clone"},      {cmPageSize, "Calculate Page Size"},
  };
  for (auto [command, title] : cases) {
    // A new harness for each case keeps the recorded screens apart, so a title shown by an earlier
    // dialog cannot satisfy this one.
    AppHarness h;
    h.Start();
    h.Command(command);  // the dialog runs; the harness answers Esc
    EXPECT_TRUE(h.Terminal().Showed(title)) << command;
  }
}

TEST(UtilityAppTest, AboutBox) {
  AppHarness h;
  h.Start();
  h.Command(cmAbout);
  EXPECT_TRUE(h.Terminal().Showed("MOLDAR"));
  EXPECT_TRUE(h.Terminal().Showed("Version 1.00 S"));
  EXPECT_TRUE(h.Terminal().Showed("About"));
}

TEST(UtilityAppTest, CloseAllWindowsLeavesTheTransactionIndicator) {
  AppHarness h;
  UtilityApp& app = h.Start();
  ui::Desktop* desktop = app.GetDesktop();
  auto* window = desktop->Make<ui::Window>(ui::Rect(2, 2, 30, 10), "Plain");
  auto* indicator = desktop->Make<TransactionIndicator>(ui::Rect(60, 0, 80, 3));
  app.CloseAllWindows();
  // Closed views are destroyed later, and this forces it now. From here on the window pointer
  // serves as an address to look for and must not be followed.
  ui::View::FlushDestroyed();
  EXPECT_EQ(desktop->IndexOf(window), -1);
  EXPECT_GE(desktop->IndexOf(indicator), 0);
}

// Counts the buffer broadcasts that reach a view. The constructor adds broadcasts to event_mask,
// without which the view would not be offered them. info starts as a non-null pointer, so finding
// nullptr later proves that a message stored it.
class BroadcastCounter : public ui::View {
 public:
  BroadcastCounter() : View(ui::Rect(0, 0, 1, 1)) { event_mask |= ui::EventKind::kBroadcast; }
  void HandleEvent(ui::Event& e) override {
    if (e.what == ui::EventKind::kBroadcast && e.message.command == cmBuffersChanged) {
      ++count;
      info = e.message.info;
    }
  }
  int count = 0;
  void* info = reinterpret_cast<void*>(1);
};

TEST(UtilityAppTest, BuffersChangedReachesViewsInsideWindows) {
  AppHarness h;
  UtilityApp& app = h.Start();
  auto owned_window = std::make_unique<ui::Window>(ui::Rect(2, 2, 30, 10), "W");
  auto* window = owned_window.get();
  // The counter sits two levels down, inside a window on the desktop, so the message has to be
  // passed on by each group above it. A count of exactly 1 also rules out delivering it twice.
  auto* counter = window->Make<BroadcastCounter>();
  app.GetDesktop()->Insert(std::move(owned_window));
  app.BroadcastBuffersChanged();
  EXPECT_EQ(counter->count, 1);
  EXPECT_EQ(counter->info, nullptr);
}

TEST(UtilityAppTest, InterruptOptionOnTheCommandLine) {
  struct Case {
    const char* arg;
    uint8_t expected;
  } cases[] = {{"-I$7B", 123}, {"-I123", 123}, {"-i$7b", 123}, {"-I0", 5}, {"-I256", 5}, {"-Ixyz", 5}};
  for (const Case& c : cases) {
    AppHarness h;
    // The number is global and outlives a harness, so it is set to 5 before each start. Refused
    // options leave that 5 in place, while "$7B" is read as hex: 7 * 16 + 11 = 123. Both 0 and 256
    // are refused.
    InterruptNumber = 5;
    UtilityApp& app = h.Start({c.arg});
    EXPECT_EQ(InterruptNumber, c.expected) << c.arg;
    EXPECT_FALSE(app.File.IsOpen()) << c.arg;
  }
}

TEST(UtilityAppTest, SetupFileIsAppliedAtStart) {
  AppHarness h;
  SetupData data;
  data.interrupt_number = 0x60;
  data.buffer_size = 2000;
  data.default_extension = "DAT";
  data.output_device = "LPT2";
  data.palette.fill(0x1E);
  data.has_palette = true;
  // The file must be on disk before Start, which reads it and fills the global settings checked
  // below.
  ASSERT_TRUE(SaveSetupFile(h.Directory() + "/MOLDAR.CFG", data));
  UtilityApp& app = h.Start();
  EXPECT_EQ(InterruptNumber, 0x60);
  EXPECT_EQ(BufferSize, 2000);
  EXPECT_EQ(DefaultExtension, "DAT");
  EXPECT_EQ(OutputDevice, "LPT2");
  EXPECT_EQ(app.AppPalette()[0], '\x1E');
  EXPECT_FALSE(SmallFont);
  EXPECT_EQ(app.Size().y, 25);
}

TEST(UtilityAppTest, SmallFontSetupStartsInFiftyLines) {
  AppHarness h;
  SetupData data;
  data.small_font = true;
  ASSERT_TRUE(SaveSetupFile(h.Directory() + "/MOLDAR.CFG", data));
  UtilityApp& app = h.Start();
  EXPECT_TRUE(SmallFont);
  EXPECT_NE(app.ScreenMode() & ui::kScreenFont8x8, 0);
  EXPECT_EQ(h.Terminal().GetSize().height, 50);
}

TEST(UtilityAppTest, IndicatorsFollowTheRightEdgeThroughResizes) {
  AppHarness h;
  UtilityApp& app = h.Start();
  // On the narrow screens the figure partly leaves the screen: at width 8 its bounds run from
  // column -6 to 1 while the clock has 2 to 8. The bounds must still be exact, so that the last
  // size, 80 by 25, puts both back in place.
  for (const ui::Point size : {ui::Point(20, 5), ui::Point(8, 3), ui::Point(100, 30), ui::Point(80, 25)}) {
    app.SetScreenSize(size.x, size.y);
    EXPECT_EQ(app.ClockIndicator->GetBounds(), ui::Rect(size.x - 6, 0, size.x, 1)) << size.x;
    EXPECT_EQ(app.HeapIndicator->GetBounds(), ui::Rect(size.x - 14, 0, size.x - 7, 1)) << size.x;
  }
  app.Flush();
  EXPECT_EQ(Cells(app, 74, 80, 0), app.ClockIndicator->TimeText());
  EXPECT_EQ(h.Row(0).rfind("  \u2261  File", 0), 0u) << h.Row(0);
}

// On a narrow screen the indicators make way for the menu titles (the
// free-memory figure first) and come back when the screen is wide again.
TEST(UtilityAppTest, MenuTitlesAreNeverCoveredByTheIndicators) {
  AppHarness h;
  UtilityApp& app = h.Start();
  const std::string titles = "  \u2261  File  Input  Output  View  Locks  Window  Misc";
  // The titles take 51 columns, 0 to 50, and column 51 has to stay blank. The clock begins at
  // width - 6, so it fits at 58 (column 52) but not at 57. The memory figure begins at width - 14,
  // so it fits at 66 and not at 65. The final 80 shows that both return.
  struct Case {
    int width;
    bool clock, heap;
  } cases[] = {{80, true, true},   {66, true, true},   {65, true, false}, {58, true, false},
               {57, false, false}, {40, false, false}, {80, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    app.SetScreenSize(c.width, 25);
    app.Flush();
    EXPECT_EQ(app.ClockIndicator->GetState(ui::StateFlag::kVisible), c.clock);
    EXPECT_EQ(app.HeapIndicator->GetState(ui::StateFlag::kVisible), c.heap);
    const std::string row = h.Row(0);
    // At width 40 the titles themselves do not fit, so the row is not compared there.
    if (c.width >= 56) {
      EXPECT_EQ(row.rfind(titles, 0), 0u) << row;
    }
    if (c.clock) {
      EXPECT_EQ(Cells(app, c.width - 6, c.width, 0), app.ClockIndicator->TimeText());
    }
  }
}

TEST(UtilityAppTest, IdleRenewsTheIndicatorsAndTheBellRingsTheTerminal) {
  AppHarness h;
  UtilityApp& app = h.Start();
  // Both indicators are given remembered values that do not match what they should show, so a
  // changed value afterwards proves that Idle reached them.
  app.ClockIndicator->LastTime[5] = 0xFFFF;  // as if never drawn
  app.HeapIndicator->OldMem = 0;
  app.Idle();
  EXPECT_NE(app.ClockIndicator->LastTime[5], 0xFFFF);
  EXPECT_NE(app.HeapIndicator->OldMem, 0u);
  // The start may already have rung the bell, so the test compares against the count taken here.
  const int bells = h.Terminal().Bells();
  record::Beep();
  EXPECT_EQ(h.Terminal().Bells(), bells + 1);
}

}  // namespace
}  // namespace moldar::app
