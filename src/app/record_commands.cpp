/*
 * Carries out the file, record, transaction and lock commands on the one file object, app.File. A
 * command calls the file, reads Status() straight after, where 0 means success, and only then
 * shows a message or changes menus and windows. Opening and closing also switch which command
 * ranges are enabled. Reads keep LastPosition and PositionValid up to date so that a failed get
 * can bring back the record shown before, and IndicatorWindow doubles as the sign that a
 * transaction is open.
 */
#include "app/record_commands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/app_commands.h"
#include "app/utility_app.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/static_text.h"
#include "platform/ui/text.h"
#include "record/error_status_set.h"
#include "record_manager.h"
#include "widgets/messages.h"

namespace moldar::app {

namespace {

// The counterpart of EnterNoFileState. The disabling comes first, so a command in both ranges
// would end up enabled.
void EnterFileOpenState() {
  ui::View::DisableCommandRange(kFileCommands.first, kFileCommands.last);
  ui::View::EnableCommandRange(kRecordCommands.first, kRecordCommands.last);
}

// Right-aligns the number in three columns: 2 gives "  Key  2" and 12 gives "  Key 12".
std::string KeyPathItemText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "  Key%3d", number);
  return text;
}

}  // namespace

void EnterNoFileState() {
  ui::View::DisableCommandRange(kRecordCommands.first, kRecordCommands.last);
  ui::View::EnableCommandRange(kFileCommands.first, kFileCommands.last);
}

// --- Opening and closing ------------------------------------------------------

bool SettleOpenTransaction(UtilityApp& app) {
  // The indicator window is the test for an open transaction; without one there is nothing to ask
  // and the caller may go on.
  if (app.IndicatorWindow == nullptr) return true;
  const int width = 46, height = 9;
  auto box = ui::MakeCenteredDialog({width, height}, ui::MessageBoxTitle(ui::kMessageConfirmation));
  std::string text(1, ui::kCenterMark);
  text += "A transaction is open.";
  text += ui::kLineBreak;
  text += ui::kCenterMark;
  text += "End (commit) it, or abort it?";
  box->Make<ui::StaticText>(ui::Rect(2, 2, width - 2, height - 3), text);
  box->Make<ui::Button>(ui::Rect(3, height - 3, 15, height - 1), "~E~nd", ui::cmYes, ui::ButtonFlag::kNormal);
  box->Make<ui::Button>(ui::Rect(17, height - 3, 29, height - 1), "~A~bort", ui::cmNo, ui::ButtonFlag::kNormal);
  auto* cancel =
      box->Make<ui::Button>(ui::Rect(31, height - 3, 43, height - 1), "Cancel", ui::cmCancel, ui::ButtonFlag::kDefault);
  // Cancel has the focus and is the default, so a stray Enter neither commits nor aborts.
  cancel->Select();
  switch (app.ExecuteDialog(std::move(box))) {
    case ui::cmYes:
      EndTransactionCommand(app);
      break;
    case ui::cmNo:
      AbortTransactionCommand(app);
      break;
    default:
      // Cancel, or any other way out of the box, tells the caller to stop and leaves the
      // transaction open.
      return false;
  }
  // A failed End or Abort was shown by the error box; the transaction
  // stays open and the command does not go on.
  return app.IndicatorWindow == nullptr;
}

void OpenNamedFile(UtilityApp& app, std::string_view name, int16_t open_mode, std::string_view owner) {
  // A file opened before (an earlier name on the command line) is closed
  // first, so that it is not left open where nothing can reach it.
  if (app.File.IsOpen()) {
    // If the question is cancelled, the earlier file stays open and the new name is dropped.
    if (!SettleOpenTransaction(app)) return;
    CloseFileCommand(app);
  }
  // The file is given a pointer to app.Policy, not a policy of its own, so both live in the
  // application object.
  app.File.Init(name, &app.Policy);
  app.File.Open(open_mode, owner);
  if (app.File.IsOpen() && app.File.Status() == 0) {
    // The new state is in place before the message shows, so that a key
    // pressed the moment it goes finds the record commands on.
    RebuildKeyPathMenu(app, cmInputKeyPath);
    RebuildKeyPathMenu(app, cmOutputKeyPath);
    EnterFileOpenState();
    // A position remembered from an earlier file means nothing in this one, so it must not be used
    // for a re-read.
    app.PositionValid = false;
    SetLockMode(app, cmNoLocks);
    SelectKeyPath(app, cmInputKeyPath);
    widgets::InformationMessage("File open successful.");
  } else if (app.File.IsOpen()) {
    // Open, but with a non-zero status: the file is closed and released again, and neither the
    // menus nor the lock mode change.
    app.File.Close();
    app.File.Done();
  }
}

// The asking form of closing. CloseFileCommand itself does not ask, and UnloadCommand and
// ResetCommand call it directly.
void CloseFileAskedCommand(UtilityApp& app) {
  if (app.File.IsOpen() && !SettleOpenTransaction(app)) return;
  CloseFileCommand(app);
}

void CloseFileCommand(UtilityApp& app) {
  if (!app.File.IsOpen()) return;
  app.File.Close();
  if (app.File.Status() == 0) {
    EnterNoFileState();
    widgets::InformationMessage("File close successful.");
  }
  // The windows show the file's buffers: they go before the buffers do.
  app.CloseAllWindows();
  app.File.Done();
}

// --- Key path and lock mode -------------------------------------------------------

uint16_t LockBiasFor(uint16_t command) {
  // The nowait modes lie 100 above their wait counterparts, 200 against 100 and 400 against 300,
  // although the menu lists nowait first. Any other command, cmNoLocks included, gives 0.
  switch (command) {
    case cmSingleNowaitLocks:
      return 200;
    case cmSingleWaitLocks:
      return 100;
    case cmMultipleNowaitLocks:
      return 400;
    case cmMultipleWaitLocks:
      return 300;
    default:
      return 0;
  }
}

// The check mark and LockBias are set together, so the menu shows the mode that gets and unlocks
// really pass on.
void SetLockMode(UtilityApp& app, uint16_t command) {
  app.SetCheckGroup(cmNoLocks, cmMultipleWaitLocks, command);
  app.LockBias = LockBiasFor(command);
}

// Takes a command from either key-path menu and marks the same key in both. cmOutputKeyPath + 2
// gives k = 2, which marks the third item in each menu and sets key number 2, as key numbers start
// at 0 while the menu texts start at 1. The comparison relies on the output commands lying above
// the input ones.
void SelectKeyPath(UtilityApp& app, uint16_t command) {
  const int k = command >= cmOutputKeyPath ? command - cmOutputKeyPath : command - cmInputKeyPath;
  app.SetCheckGroup(cmInputKeyPath, kLastInputKeyPath, static_cast<uint16_t>(cmInputKeyPath + k));
  app.SetCheckGroup(cmOutputKeyPath, kLastOutputKeyPath, static_cast<uint16_t>(cmOutputKeyPath + k));
  app.File.SetKeyNumber(static_cast<int16_t>(k));
}

// Keeps the item for key 1 and replaces everything after it, so repeated calls do not pile up
// items from earlier files.
void RebuildKeyPathMenu(UtilityApp& app, uint16_t first) {
  ui::Menu* root = app.MenuTree();
  ui::MenuItem* item = app.FindMenuItem(first);
  if (root == nullptr || item == nullptr) return;
  ui::Menu* level = ui::FindLevel(*root, item);
  if (level == nullptr) return;
  ui::RemoveItemsAfter(*level, item);
  // A file with 3 keys gets items for 2 and 3, with commands first + 1 and first + 2; with one key
  // the loop adds nothing. The cap keeps the commands within their reserved range.
  const int keys = std::min<int>(app.File.KeyCount(), kMaxKeyPaths);
  for (int i = 2; i <= keys; ++i)
    ui::AppendItems(*level, ui::NewItem(KeyPathItemText(i), "", 0, static_cast<uint16_t>(first + i - 1)));
}

// --- Gets ----------------------------------------------------------------------

int16_t GetOperationFor(uint16_t command) {
  // Translates a menu command into the operation number that GetAndShow passes to the file. Get
  // Position and Get Direct are not in the table and yield -1, which is not an operation.
  switch (command) {
    case cmGetNext:
      return 6;
    case cmGetPrevious:
      return 7;
    case cmGetFirst:
      return 12;
    case cmGetLast:
      return 13;
    case cmGetEqual:
      return 5;
    case cmGetGreater:
      return 8;
    case cmGetGreaterOrEqual:
      return 9;
    case cmGetLess:
      return 10;
    case cmGetLessOrEqual:
      return 11;
    case cmStepFirst:
      return 33;
    case cmStepLast:
      return 34;
    case cmStepNext:
      return 24;
    case cmStepPrevious:
      return 35;
    default:
      return -1;
  }
}

// Goes back to the last record by its address. That record may be gone by now, so the
// invalid-address status is taken out of the error set for this one call and must be put back
// afterwards, or later calls would treat it differently too. If the re-read fails, PositionValid
// turns false and the next failed get does not try again.
void ReReadLastRecord(UtilityApp& app) {
  const record::ErrorStatusSet invalid_position{RM_STATUS_INVALID_RECORD_ADDRESS};
  app.File.RemoveErrorStatuses(invalid_position);
  app.File.GetDirect(app.LastPosition, 0);
  app.File.AddErrorStatuses(invalid_position);
  app.PositionValid = app.File.Status() == 0;
}

// The buffer is cleared before the read, so a failed get would leave the windows blank. When an
// earlier position is known the record there is read again: Get Next at the end of the file fails,
// and the last record reappears. The broadcast goes out in either case, as the buffer has changed
// both ways.
void GetAndShow(UtilityApp& app, int16_t op) {
  app.File.ClearDataBuffer();
  app.File.GetRecord(op, static_cast<int16_t>(app.LockBias));
  if (app.File.Status() == 0) {
    app.LastPosition = app.File.GetPosition();
    // The status is now that of GetPosition, not of the read, so a record whose address could not
    // be fetched is not remembered.
    app.PositionValid = app.File.Status() == 0;
  } else if (app.PositionValid) {
    ReReadLastRecord(app);
  }
  app.BroadcastBuffersChanged();
}

// --- Changes ---------------------------------------------------------------------

void InsertCommand(UtilityApp& app) {
  app.File.Insert();
  if (app.File.Status() == 0) widgets::InformationMessage("Record has been inserted.");
}

void UpdateCommand(UtilityApp& app) {
  // With variable-length records the current data length must be set before the update, since it
  // may differ from the length that was read.
  if (app.File.VariableLengthRecords()) app.File.SetRecordLength(app.File.DataLength());
  app.File.Update();
  if (app.File.Status() == 0) widgets::InformationMessage("Record has been updated.");
}

// A failed delete leaves the buffers as they are. After a successful one LastPosition still names
// the deleted record, a case that ReReadLastRecord copes with.
void DeleteCommand(UtilityApp& app) {
  app.File.Delete();
  if (app.File.Status() != 0) return;
  widgets::InformationMessage("Record has been deleted.");
  app.File.ClearDataBuffer();
  app.File.ClearKeyBuffer();
  app.BroadcastBuffersChanged();
}

// Empties the data buffer in memory; the stored record and the key buffer are not touched.
void ClearBufferCommand(UtilityApp& app) {
  if (!app.File.IsOpen()) return;
  app.File.ClearDataBuffer();
  app.BroadcastBuffersChanged();
}

// --- Transactions ------------------------------------------------------------------

void BeginTransactionCommand(UtilityApp& app) {
  app.File.BeginTransaction();
  if (app.File.Status() != 0) return;
  widgets::InformationMessage("Transaction tracking started.");
  ui::Desktop* desktop = app.GetDesktop();
  if (desktop == nullptr) return;
  // Must come before the assignment below, which would otherwise overwrite the pointer to the old
  // window.
  app.RemoveTransactionIndicator();  // never two
  const int w = desktop->Size().x;
  // Placed at the top right: the right edge is the desktop's width and the left edge lies kWidth
  // before it.
  app.IndicatorWindow = desktop->Make<TransactionIndicator>(
      ui::Rect(w - TransactionIndicator::kWidth, 0, w, TransactionIndicator::kHeight));
}

// On failure the indicator stays, which is how SettleOpenTransaction learns that the transaction
// is still open. EndTransactionCommand works the same way.
void AbortTransactionCommand(UtilityApp& app) {
  app.File.AbortTransaction();
  if (app.File.Status() != 0) return;
  widgets::InformationMessage("Transaction tracking aborted!");
  app.RemoveTransactionIndicator();
}

void EndTransactionCommand(UtilityApp& app) {
  app.File.EndTransaction();
  if (app.File.Status() != 0) return;
  widgets::InformationMessage("Transaction tracking ended.");
  app.RemoveTransactionIndicator();
}

// --- Locks and owner -----------------------------------------------------------------

void UnlockAllCommand(UtilityApp& app) {
  // Uses the lock mode that is checked at this moment.
  app.File.Unlock(static_cast<int16_t>(app.LockBias));
  if (app.File.Status() == 0) widgets::InformationMessage("All records unlocked.");
}

void ClearOwnerCommand(UtilityApp& app) {
  app.File.ClearOwner();
  if (app.File.Status() == 0) widgets::InformationMessage("Owner cleared.");
}

// --- The record manager --------------------------------------------------------------

void UnloadCommand(UtilityApp& app) {
  // The file has to be closed while the record manager can still carry out the close.
  if (app.File.IsOpen()) CloseFileCommand(app);
  app.File.StopRecordManager();
  if (app.File.Status() != 0) return;
  widgets::InformationMessage("Record manager has been removed!");
  ui::View::DisableCommandRange(kManagerCommands.first, kManagerCommands.last);
  // A transaction cannot outlive the record manager.
  app.RemoveTransactionIndicator();
}

// Unlike an unload, a reset leaves the manager commands enabled, so a file can be opened again at
// once.
void ResetCommand(UtilityApp& app) {
  if (app.File.IsOpen()) CloseFileCommand(app);
  app.File.ResetRecordManager();
  if (app.File.Status() != 0) return;
  widgets::InformationMessage("Record manager has been reset!");
  // CloseFileCommand switches the commands only when its close succeeds; this call puts the
  // no-file state in place whatever happened there.
  EnterNoFileState();
  // A reset ends the transaction too.
  app.RemoveTransactionIndicator();
}

}  // namespace moldar::app
