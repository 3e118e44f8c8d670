// UtilityApp: the application object. It builds the menu bar (a
// CheckMenuBar), the status line, the clock and the free-memory figure on
// the menu-bar row; owns the one record-manager file with its error policy
// and error dialog; runs every command through the command table; and keeps
// the enabled commands in step with the file's state:
//
//   no file                  RecordCommands (110..160) disabled
//   file open                FileCommands (100..105) disabled
//   record manager unloaded  ManagerCommands (100..203) disabled
//
// Start-up, in this order: the delay unit is calibrated; the history store
// is set to 2048 bytes; screen, desktop, status line and menu bar are made;
// the setup file is read and the screen mode matched to SmallFont; no
// locks; the indicators; the error dialog and policy (end of file counted
// as an error) and the file object with no file; the record commands
// disabled; key path 1; the command line (files opened, the interrupt
// set); and Alt-F queued, so that the File menu is open when the loop
// starts. The destructor closes a file still open.
#pragma once

#include <cstdint>
#include <memory>

#include "app/command_line.h"
#include "app/indicators.h"
#include "dialogs/error_retry_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/menu.h"
#include "record/error_policy.h"
#include "record/keyed_file.h"

namespace moldar::app {

class CheckMenuBar;

class UtilityApp : public ui::Application {
 public:
  // `command_line` is acted on as the last step but one of start-up.
  explicit UtilityApp(ui::Terminal& terminal, const CommandLine& command_line = {},
                      ui::Clock clock = ui::SteadyClock());
  ~UtilityApp() override;

  // The one application, or nullptr.
  static UtilityApp* Instance();

  void HandleEvent(ui::Event& event) override;
  void Idle() override;
  // The indicators follow the right edge; while the screen is too narrow
  // for them beside the menu titles they are hidden, the free-memory
  // figure first.
  void ChangeBounds(const ui::Rect& bounds) override;
  std::unique_ptr<ui::View> InitMenuBar(const ui::Rect& bounds) override;
  std::unique_ptr<ui::View> InitStatusLine(const ui::Rect& bounds) override;

  // Runs the routine of a command of the command table; false when the
  // command has none.
  bool RunCommand(uint16_t command);

  // --- The menu bar's check items -----------------------------------------
  ui::Menu* MenuTree() const;
  ui::MenuItem* FindMenuItem(uint16_t command) const;
  bool IsChecked(uint16_t command) const;
  void ToggleCheck(uint16_t command);
  void SetCheckGroup(uint16_t first, uint16_t last, uint16_t mark);

  // --- Frame operations ---------------------------------------------------
  // cmBuffersChanged (1102), no sender, to every view of the application.
  void BroadcastBuffersChanged();
  // cmClose, no sender, to each view on the desktop in turn; windows
  // without a close icon (the transaction indicator) stay.
  void CloseAllWindows();
  // 206.
  void AboutBox();
  // Takes the transaction indicator off the desktop (when there is one).
  void RemoveTransactionIndicator();

  // --- State (in this order) ----------------------------------------------
  uint16_t LockBias = 0;
  HeapView* HeapIndicator = nullptr;
  ClockView* ClockIndicator = nullptr;
  dialogs::ErrorRetryDialog ErrorDialog{this};
  record::ErrorPolicy Policy;
  record::KeyedFile File;
  TransactionIndicator* IndicatorWindow = nullptr;
  int32_t LastPosition = 0;
  bool PositionValid = false;

 private:
  void StartUp(const CommandLine& command_line);
  void RunCommandLine(const CommandLine& command_line);
  CheckMenuBar* Bar() const;
  void PlaceIndicators();
};

}  // namespace moldar::app
