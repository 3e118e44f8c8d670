/*
 * Builds the application frame, starts and ends its shared state, and turns commands into calls of
 * their routines. The constructor runs StartUp, which creates the views, loads the settings,
 * prepares the File and its error policy and then obeys the command line. Afterwards HandleEvent
 * lets the base class act first and looks up remaining commands in the command table, while Idle
 * refreshes the indicators. Menu checks are changed through wrappers that also redraw the bar.
 */
#include "app/utility_app.h"

#include <memory>
#include <string>

#include "app/app_commands.h"
#include "app/check_menu.h"
#include "app/command_table.h"
#include "app/help_topics.h"
#include "app/menus.h"
#include "app/record_commands.h"
#include "app/settings.h"
#include "dialogs/create_file_command.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/history_store.h"
#include "platform/ui/static_text.h"
#include "platform/ui/status_line.h"
#include "record/sound.h"
#include "record_manager.h"
#include "views/busy_notice.h"

namespace moldar::app {

namespace {

UtilityApp* g_instance = nullptr;

constexpr size_t kHistoryBytes = 2048;

// The steps that come before the windowing layer's application exists.
ui::Terminal& BeforeConstruction(ui::Terminal& terminal) {
  record::CalibrateDelay();
  ui::GlobalHistory().SetCapacity(kHistoryBytes);
  return terminal;
}

}  // namespace

// BeforeConstruction runs while the base class's argument is evaluated, so its steps precede
// Application's constructor. StartUp waits for the body, where Init's virtual calls reach this
// class's menu bar and status line.
UtilityApp::UtilityApp(ui::Terminal& terminal, const CommandLine& command_line, ui::Clock clock)
    : Application(BeforeConstruction(terminal), std::move(clock)) {
  // Set before StartUp, so that code called during start-up can already find the instance.
  g_instance = this;
  StartUp(command_line);
}

void UtilityApp::StartUp(const CommandLine& command_line) {
  // The handler captures `this`; the destructor must remove it before the object goes.
  record::SetBellHandler([this] { terminal_.Bell(); });
  // Screen, desktop, status line, menu bar, and the help of everything.
  Init();
  if (ui::Menu* tree = MenuTree()) InstallHelpTopics(*tree);
  // The setup file, and the screen mode it asks for.
  LoadSetup(*this);
  // Follows LoadSetup because it compares the loaded SmallFont with the actual screen.
  MatchVideoMode(*this);
  SetLockMode(*this, cmNoLocks);
  // The clock and the free-memory figure on the menu-bar row, in front of
  // the menu bar; column W-7 stays the bar's.
  const int w = Size().x;
  // On an 80-column screen the clock takes columns 74 to 79 and the memory figure 66 to 72,
  // leaving 73 to the bar.
  ClockIndicator = Make<ClockView>(ui::Rect(w - 6, 0, w, 1));
  // Both edges follow the right side, so the indicators move with a resized screen and keep their
  // width.
  ClockIndicator->grow_mode = ui::GrowFlag::kLoX | ui::GrowFlag::kHiX;
  HeapIndicator = Make<HeapView>(ui::Rect(w - 14, 0, w - 7, 1));
  HeapIndicator->grow_mode = ui::GrowFlag::kLoX | ui::GrowFlag::kHiX;
  PlaceIndicators();
  ClockIndicator->Update();
  HeapIndicator->DrawView();
  // The "Working..." notice that long reads (the key browser's) bring to
  // the front while they run.
  if (ui::Desktop* desktop = GetDesktop()) views::InsertBusyNotice(*desktop);
  // Failed calls are shown in the error dialog; reading past the last
  // record counts as a failure too.
  Policy.SetPrompt(&ErrorDialog);
  Policy.AddErrorStatuses(record::ErrorStatusSet{RM_STATUS_END_OF_FILE});
  File.Init("", &Policy);
  File.ClearDataBuffer();
  File.ClearKeyBuffer();
  // No file yet.
  DisableCommandRange(kRecordCommands.first, kRecordCommands.last);
  SelectKeyPath(*this, cmInputKeyPath);
  // Runs after LoadSetup, so an interrupt given on the command line overrides the one from the
  // setup file.
  RunCommandLine(command_line);
  // Queued as if typed, and handled once the event loop runs.
  PutEvent(ui::Event::Key(text::kKeyAltF));
}

UtilityApp::~UtilityApp() {
  // The variant that doesn't ask about an open transaction, since the program can no longer be
  // kept running here. It comes first, while the bell handler and the members are still in place.
  if (File.IsOpen()) CloseFileCommand(*this);
  record::SetBellHandler(nullptr);
  // Leaves the pointer alone when a later instance has taken it over.
  if (g_instance == this) g_instance = nullptr;
}

UtilityApp* UtilityApp::Instance() { return g_instance; }

// Items take effect in the order given: an interrupt applies to the files named after it, not to
// those before.
void UtilityApp::RunCommandLine(const CommandLine& command_line) {
  for (const CommandLineItem& item : command_line.items) {
    switch (item.kind) {
      case CommandLineItem::Kind::kOpenFile:
        OpenNamedFile(*this, item.file_name, 0, "");
        break;
      case CommandLineItem::Kind::kSetInterrupt:
        InterruptNumber = item.interrupt;
        break;
    }
  }
}

// --- Views of the frame ---------------------------------------------------------

std::unique_ptr<ui::View> UtilityApp::InitMenuBar(const ui::Rect& bounds) {
  ui::Rect r = bounds;
  r.b.y = r.a.y + 1;
  return std::make_unique<CheckMenuBar>(r, BuildMenuTree());
}

std::unique_ptr<ui::View> UtilityApp::InitStatusLine(const ui::Rect& bounds) {
  ui::Rect r = bounds;
  // Keeps only the last row: bounds ending at row 25 give row 24.
  r.a.y = r.b.y - 1;
  std::unique_ptr<ui::StatusItem> items;
  for (const StatusKey& key : StatusKeys())
    items = std::move(items) + ui::NewStatusKey(key.text, key.key_code, key.command);
  return std::make_unique<HelpStatusLine>(r, ui::NewStatusDef(0, 0xFFFF, std::move(items)));
}

// Null until the menu bar exists, or when it is of another type; callers must check.
CheckMenuBar* UtilityApp::Bar() const { return dynamic_cast<CheckMenuBar*>(MenuBar()); }

ui::Menu* UtilityApp::MenuTree() const {
  CheckMenuBar* bar = Bar();
  return bar != nullptr ? &bar->Tree() : nullptr;
}

// The app:: prefix is needed: inside the class the plain name would find this member, not the free
// function.
ui::MenuItem* UtilityApp::FindMenuItem(uint16_t command) const { return app::FindMenuItem(MenuTree(), command); }
bool UtilityApp::IsChecked(uint16_t command) const { return app::IsChecked(MenuTree(), command); }

void UtilityApp::ToggleCheck(uint16_t command) {
  app::ToggleCheck(MenuTree(), command);
  // The free function changes only the menu's data; the bar has to be redrawn for its display to
  // follow.
  if (MenuBar()) MenuBar()->DrawView();
}

void UtilityApp::SetCheckGroup(uint16_t first, uint16_t last, uint16_t mark) {
  app::SetCheckGroup(MenuTree(), first, last, mark);
  if (MenuBar()) MenuBar()->DrawView();
}

// --- Events -----------------------------------------------------------------------

void UtilityApp::HandleEvent(ui::Event& event) {
  // Exit with a transaction open asks first; Cancel keeps the program.
  if (event.what == ui::EventKind::kCommand && event.message.command == ui::cmQuit && !SettleOpenTransaction(*this)) {
    // Clearing the event keeps cmQuit from the base class, which would otherwise end the program.
    ClearEvent(event);
    return;
  }
  // A file made by the Create command is left closed.
  if (event.what == ui::EventKind::kBroadcast && event.message.command == dialogs::cmFileCreated) EnterNoFileState();
  Application::HandleEvent(event);
  // An event the base class has already consumed is no longer a command and must not run a second
  // time.
  if (event.what != ui::EventKind::kCommand) return;
  if (RunCommand(event.message.command)) ClearEvent(event);
}

// True means the command is in the table, even when its entry has no routine; the event is then
// cleared without further action.
bool UtilityApp::RunCommand(uint16_t command) {
  const CommandEntry* entry = FindCommand(command);
  if (entry == nullptr) return false;
  if (entry->routine != nullptr) entry->routine(*this, command);
  return true;
}

void UtilityApp::ChangeBounds(const ui::Rect& bounds) {
  Application::ChangeBounds(bounds);
  // After the base class has moved the views, since the test relies on their new positions.
  PlaceIndicators();
}

// Hides an indicator that would cover menu titles. With titles ending at column 70 on an 80-column
// screen, the memory figure at 66 is hidden and the clock at 74 stays.
void UtilityApp::PlaceIndicators() {
  CheckMenuBar* bar = Bar();
  if (bar == nullptr) return;
  const int titles_end = bar->TitlesEnd();
  auto show_if_clear = [&](ui::View* indicator) {
    if (indicator == nullptr) return;
    const bool clear = indicator->GetBounds().a.x >= titles_end;
    // Acts only on a change of state, so repeated calls don't show or hide a view again.
    if (clear != indicator->GetState(ui::StateFlag::kVisible)) clear ? indicator->Show() : indicator->Hide();
  };
  show_if_clear(ClockIndicator);
  show_if_clear(HeapIndicator);
}

void UtilityApp::Idle() {
  Application::Idle();
  if (ClockIndicator) ClockIndicator->Update();
  if (HeapIndicator) HeapIndicator->Update();
}

// --- Frame operations ---------------------------------------------------------------

void UtilityApp::BroadcastBuffersChanged() { ui::Message(this, ui::EventKind::kBroadcast, cmBuffersChanged, nullptr); }

void UtilityApp::CloseAllWindows() {
  ui::Desktop* desktop = GetDesktop();
  if (desktop == nullptr) return;
  // Each view is sent cmClose rather than destroyed here, so it can do its own closing work or
  // ignore the command.
  desktop->ForEach([](ui::View* view) { ui::Message(view, ui::EventKind::kCommand, ui::cmClose, nullptr); });
}

void UtilityApp::RemoveTransactionIndicator() {
  if (IndicatorWindow == nullptr) return;
  ui::View::Destroy(IndicatorWindow);
  // Cleared so that a second call does nothing instead of destroying the window twice.
  IndicatorWindow = nullptr;
}

void UtilityApp::AboutBox() {
  auto dialog = ui::MakeCenteredDialog({50, 16}, "About");
  dialog->Make<ui::StaticText>(ui::Rect(1, 2, 48, 3), std::string(1, ui::kCenterMark) + "MOLDAR");
  dialog->Make<ui::StaticText>(ui::Rect(1, 7, 48, 8), std::string(1, ui::kCenterMark) + "Version 1.00 S");
  dialog->Make<ui::Button>(ui::Rect(20, 13, 28, 15), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  ExecuteDialog(std::move(dialog));
}

}  // namespace moldar::app
