// The record commands that ask or show something in a dialog: Get
// Position, Get Direct, the record manager's version and Change Interrupt.
#include <cstring>
#include <memory>
#include <string>

#include "app/record_commands.h"
#include "app/settings.h"
#include "app/utility_app.h"
#include "platform/text/cp437.h"
#include "platform/ui/button.h"
#include "platform/ui/dialog.h"
#include "platform/ui/history.h"
#include "platform/ui/history_store.h"
#include "platform/ui/input_line.h"
#include "platform/ui/label.h"
#include "platform/ui/static_text.h"
#include "widgets/messages.h"
#include "widgets/range_input_line.h"

namespace moldar::app {

namespace {

// History list of the Get Direct dialog; Get Position adds to it too.
constexpr uint8_t kRecordOffsetHistory = 4;

// Puts kCenterMark in front of the text; a StaticText line that starts with the mark is drawn
// centred.
std::string Centered(std::string_view text) { return std::string(1, ui::kCenterMark) + std::string(text); }

}  // namespace

// Needs PositionValid, since LastPosition means nothing without it. The number goes into the line
// as decimal text.
void ShowPosition(UtilityApp& app) {
  if (!app.PositionValid) {
    widgets::ErrorMessage("No valid record position!");
    return;
  }
  const std::string position = std::to_string(app.LastPosition);
  std::unique_ptr<ui::Dialog> dialog = ui::MakeCenteredDialog({27, 9}, "Get Position");
  // Shown, not edited: the line never takes the focus.
  auto line = std::make_unique<ui::InputLine>(ui::Rect(5, 3, 22, 4), 20);
  line->options &= ~ui::OptionFlag::kSelectable;
  line->SetText(position);
  dialog->Insert(std::move(line));
  dialog->Make<ui::StaticText>(ui::Rect(6, 2, 19, 3), "Record Offset");
  auto* ok = dialog->Make<ui::Button>(ui::Rect(9, 6, 17, 8), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  ok->Select();
  app.ExecuteDialog(*dialog);
  // Added after the dialog closes, however it was closed, so that the next Get Direct can offer
  // this offset from the shared history list.
  ui::GlobalHistory().Add(kRecordOffsetHistory, position);
}

// Reads the record at a typed offset. LastPosition and PositionValid change only when the call
// succeeds, so a failed read leaves the former position in force. Cancel returns before any buffer
// is touched.
void GetDirectCommand(UtilityApp& app) {
  std::unique_ptr<ui::Dialog> dialog = ui::MakeCenteredDialog({30, 9}, "Get Direct");
  auto* line = dialog->Make<widgets::RangeInputLine>(ui::Rect(5, 3, 22, 4), 20, 0, 0, "");
  dialog->Make<ui::History>(ui::Rect(21, 3, 24, 4), line, kRecordOffsetHistory);
  dialog->Make<ui::Label>(ui::Rect(5, 2, 19, 3), "Record Offset", line);
  dialog->Make<ui::Button>(ui::Rect(3, 6, 11, 8), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  dialog->Make<ui::Button>(ui::Rect(15, 6, 27, 8), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  line->Select();
  if (app.ExecuteDialog(*dialog) == ui::cmCancel) return;
  const int32_t value = line->Number();
  // Clears the data of the record shown so far, so that none of it can pass for part of the new
  // one.
  app.File.ClearDataBuffer();
  // LockBias carries the lock mode picked in the menu into this read.
  app.File.GetDirect(value, static_cast<int16_t>(app.LockBias));
  if (app.File.Status() == 0) {
    app.LastPosition = value;
    app.PositionValid = true;
  } else if (app.PositionValid) {
    // The buffer was cleared above, so the last good record is fetched again to bring data and
    // position back into step. Without a valid position there is nothing to return to.
    ReReadLastRecord(app);
  }
  // Sent after success and failure alike, because the data buffer has changed in both cases.
  app.BroadcastBuffersChanged();
}

void VersionCommand(UtilityApp& app) {
  const record::RecordManagerVersion version = app.File.GetVersion();
  // The error policy has already reported the failure, and the version fields hold nothing to
  // show.
  if (app.File.Status() != 0) return;
  std::unique_ptr<ui::Dialog> dialog = ui::MakeCenteredDialog({35, 10}, " Record Manager Version ");
  // The two numbers are joined without padding: version 5 with revision 1 gives "Version 5.1".
  const std::string number = "Version " + std::to_string(version.version) + "." + std::to_string(version.revision);
  // Upper-casing makes 'n' and 'N' count the same; every other product letter is shown as single
  // user.
  const bool network = text::UpperCaseCp437(version.product) == 'N';
  dialog->Make<ui::StaticText>(ui::Rect(1, 2, 34, 3), Centered(number));
  dialog->Make<ui::StaticText>(ui::Rect(1, 4, 34, 5), Centered(network ? "Network Version" : "Single User Version"));
  dialog->Make<ui::Button>(ui::Rect(13, 7, 21, 9), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  app.ExecuteDialog(*dialog);
}

void ChangeInterruptCommand(UtilityApp& app) {
  std::unique_ptr<ui::Dialog> dialog = ui::MakeCenteredDialog({27, 7}, "Change Interrupt");
  dialog->Make<ui::Button>(ui::Rect(2, 4, 14, 6), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  dialog->Make<ui::Button>(ui::Rect(16, 4, 24, 6), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  // The limits 0 and 255 match the eight bits of InterruptNumber, so the cast after the dialog
  // loses nothing from a number within them.
  auto* line = dialog->Make<widgets::HexRangeInputLine>(ui::Rect(3, 2, 8, 3), 3, 0, 255, "Interrupt");
  dialog->Make<ui::StaticText>(ui::Rect(3, 1, 19, 2), "Interrupt Number");
  line->Select();
  line->SetNumber(InterruptNumber);
  if (app.ExecuteDialog(*dialog) == ui::cmCancel) return;
  // Changes the setting in memory only; it reaches the setup file when SaveSetup runs.
  InterruptNumber = static_cast<uint8_t>(line->Number());
  widgets::InformationMessage("Interrupt reset to " + std::to_string(static_cast<unsigned>(InterruptNumber)));
}

}  // namespace moldar::app
