/*
 * Runs the option dialogs and stores their results in the settings. The dialog commands share one
 * path: build the dialog, fill it from the current setting, run it modally, and return on cmCancel
 * before anything is stored. Text settings are held as CP437 bytes while input lines work in
 * UTF-8, so text is converted on the way in and cleaned on the way out. Colour changes go to the
 * application's palette and need a redraw to show.
 */
#include "app/option_commands.h"

#include <algorithm>
#include <memory>

#include "app/app_commands.h"
#include "app/settings.h"
#include "app/utility_app.h"
#include "platform/sys/memory_info.h"
#include "platform/text/cp437.h"
#include "platform/ui/button.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/history.h"
#include "platform/ui/history_store.h"
#include "platform/ui/input_line.h"
#include "platform/ui/label.h"
#include "platform/ui/palette.h"
#include "platform/ui/text.h"
#include "views/help_contexts.h"
#include "widgets/range_input_line.h"

namespace moldar::app {

namespace {

// The extension line holds one character more than an extension, so that
// a leading dot can be typed (".dat" is stored as DAT).
constexpr int kExtensionLineLength = static_cast<int>(kMaxDefaultExtension) + 1;

// The text of an input line (UTF-8) as CP437 bytes; characters CP437 has
// no byte for are left out (the cleaning would remove them anyway).
std::string Utf8ToCp437(std::string_view utf8) {
  // Works one code point at a time, so a multi-byte UTF-8 character becomes a single byte or
  // nothing. The test for a value above 0 also keeps NUL bytes out of the result.
  std::string out;
  for (char32_t cp : ui::DecodeUtf8(utf8)) {
    const int byte = text::UnicodeToCp437(cp);
    if (byte > 0) out.push_back(static_cast<char>(byte));
  }
  return out;
}

// The order matters. Upper-casing and cleaning work on CP437 bytes, so the conversion comes first,
// and the cut comes last so that removed characters do not use up the length. With a limit of 3,
// ".dat" becomes ".DAT", then "DAT"; cutting before cleaning would leave "DA". One byte is one
// character here, so the cut cannot split a character.
std::string Clean(std::string_view typed, size_t max_length) {
  std::string text = text::CleanDeviceText(text::UpperCaseCp437(Utf8ToCp437(typed)));
  if (text.size() > max_length) text.resize(max_length);
  return text;
}

}  // namespace

std::string CleanExtension(std::string_view typed) { return Clean(typed, kMaxDefaultExtension); }

std::string CleanOutputDevice(std::string_view typed) { return Clean(typed, kMaxOutputDevice); }

// Each number is the palette entry that the item edits, and the list order is the display order,
// not the numeric one: "Selected item" (5) stands before "Hot keys" (4). Entries 14 to 32 are not
// offered. A wrong number would make the dialog recolour a different part of the screen.
std::vector<ui::ColorGroup> ColorDialogGroups() {
  return {
      {"Desktop", {{"Background", 1}}},
      {"Menus",
       {{"Normal item", 2},
        {"Disabled item", 3},
        {"Selected item", 5},
        {"Hot keys", 4},
        {"Selected disabled", 6},
        {"Selected hot keys", 7}}},
      {"Dialog Boxes",
       {{"Frame/background", 33}, {"Frame icons", 34},    {"Scroll bar page", 35},  {"Scroll bar icons", 36},
        {"Static text", 37},      {"Label normal", 38},   {"Label selected", 39},   {"Label hot key", 40},
        {"Button normal", 41},    {"Button default", 42}, {"Button selected", 43},  {"Button disabled", 44},
        {"Button hot key", 45},   {"Button shadow", 46},  {"Cluster normal", 47},   {"Cluster selected", 48},
        {"Cluster hot key", 49},  {"Input normal", 50},   {"Input selected", 51},   {"Input arrow", 52},
        {"History button", 53},   {"History sides", 54},  {"History bar page", 55}, {"History bar icons", 56},
        {"List normal", 57},      {"List focused", 58},   {"List selected", 59},    {"List divider", 60},
        {"Information pane", 61}}},
      {"Windows",
       {{"Frame active", 9},
        {"Frame inactive", 8},
        {"Frame icons", 10},
        {"Scroll bar page", 11},
        {"Scroll bar icons", 12},
        {"Text", 13}}},
  };
}

// When the free memory cannot be read, the fixed maximum applies. The minimum is taken in 64 bits
// before the cast: 65636 available gives 64000, whereas casting first would wrap it to 100.
uint16_t BufferSizeLimit() {
  uint64_t available = 0;
  if (!sys::ReadMemAvailable(available)) return kMaxBufferSize;
  return static_cast<uint16_t>(std::min<uint64_t>(available, kMaxBufferSize));
}

// The dialog edits a copy, so Cancel leaves the application's palette as it was.
void ColorsCommand(UtilityApp& app) {
  auto dialog = std::make_unique<ui::ColorDialog>(ColorDialogGroups(), "");
  dialog->help_ctx = views::kColorDialogHelpContext;
  ui::Palette edited = app.AppPalette();
  // A palette shorter than kAppPaletteSize is padded with zeros, so that the entries up to that
  // size exist while the dialog edits them; a longer one keeps its length.
  edited.resize(std::max<size_t>(edited.size(), ui::kAppPaletteSize), 0);
  dialog->SetWorkPalette(edited);
  if (app.ExecuteDialog(*dialog) == ui::cmCancel) return;
  edited = dialog->WorkPalette();
  app.AppPalette() = edited;
  app.RedrawAll();
}

void SaveSetupCommand(UtilityApp& app) { SaveSetup(app); }

// The redraw follows the load so that the screen shows the settings just read.
void LoadSetupCommand(UtilityApp& app) {
  LoadSetup(app);
  app.RedrawAll();
}

// The limit is read once and used for both the input line and the final clamp, so a change in free
// memory while the dialog is open cannot make the two disagree. Five characters are enough for the
// highest value, 64000.
void BufferSizeCommand(UtilityApp& app) {
  const uint16_t limit = BufferSizeLimit();
  std::unique_ptr<ui::Dialog> dialog = ui::MakeCenteredDialog({27, 8}, "Set Buffer Size");
  auto* line = dialog->Make<widgets::RangeInputLine>(ui::Rect(2, 3, 9, 4), 5, 0, limit, "Buffer Size");
  dialog->Make<ui::Label>(ui::Rect(2, 2, 15, 3), "Buffer Size", line);
  dialog->Make<ui::Button>(ui::Rect(2, 5, 14, 7), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  dialog->Make<ui::Button>(ui::Rect(16, 5, 24, 7), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  line->Select();
  line->SetNumber(BufferSize);
  if (app.ExecuteDialog(*dialog) == ui::cmCancel) return;
  // With a limit of 0, a typed 70000 is clamped to 0; the cast alone would turn it into 4464.
  const int32_t value = line->Number();
  // The line refuses values outside the limits; the clamp keeps a limit of
  // 0 (which the line reads as "no limits") from wrapping round.
  BufferSize = static_cast<uint16_t>(std::clamp<int32_t>(value, 0, limit));
}

// An unknown command returns before the palette is touched. The reset must come before
// SetPaletteKind, whose redraw then already uses the standard colours.
void DefaultColorsCommand(UtilityApp& app, uint16_t command) {
  ui::PaletteKind kind;
  switch (command) {
    case cmColorPalette:
      kind = ui::PaletteKind::kColor;
      break;
    case cmBlackWhitePalette:
      kind = ui::PaletteKind::kBlackWhite;
      break;
    case cmMonochromePalette:
      kind = ui::PaletteKind::kMonochrome;
      break;
    default:
      return;
  }
  app.ResetPalette(kind);
  app.SetPaletteKind(kind);  // redraws everything
}

void DefaultExtensionCommand(UtilityApp& app) {
  // At the desktop's top left.
  auto dialog = std::make_unique<ui::Dialog>(ui::Rect(0, 0, 32, 8), "Default File Extension");
  // The dialog owns the line; this pointer serves to fill it and to read it back while the dialog
  // still exists.
  auto* line = dialog->Make<ui::InputLine>(ui::Rect(4, 3, 9, 4), kExtensionLineLength);
  dialog->Make<ui::Label>(ui::Rect(4, 2, 19, 3), "File Extension", line);
  dialog->Make<ui::Button>(ui::Rect(4, 5, 12, 7), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  dialog->Make<ui::Button>(ui::Rect(16, 5, 28, 7), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  line->Select();
  line->SetText(text::Cp437ToUtf8(DefaultExtension));
  line->SelectAll(true);
  if (app.ExecuteDialog(*dialog) == ui::cmCancel) return;
  // OK on an empty line stores an empty extension, since cleaning nothing yields nothing.
  DefaultExtension = CleanExtension(line->Text());
}

void OutputDeviceCommand(UtilityApp& app) {
  std::unique_ptr<ui::Dialog> dialog = ui::MakeCenteredDialog({32, 8}, "Set Output Device");
  auto* line = dialog->Make<ui::InputLine>(ui::Rect(2, 3, 27, 4), static_cast<int>(kMaxOutputDevice));
  // The history button and the entries added below must use the same list number, or the button
  // would offer a different list.
  dialog->Make<ui::History>(ui::Rect(27, 3, 30, 4), line, kOutputDeviceHistory);
  dialog->Make<ui::Label>(ui::Rect(2, 2, 16, 3), "Output Device", line);
  dialog->Make<ui::Button>(ui::Rect(4, 5, 12, 7), "~O~K", ui::cmOK, ui::ButtonFlag::kDefault);
  dialog->Make<ui::Button>(ui::Rect(16, 5, 28, 7), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  line->Select();
  line->SetText(text::Cp437ToUtf8(OutputDevice));
  line->SelectAll(true);
  // The usual ports are added each time the dialog is about to open, with LPT1 last as the most
  // recent. This happens before the dialog runs, so they stay in the history even after Cancel.
  for (const char* device : {"COM2", "COM1", "LPT3", "LPT2", "LPT1"})
    ui::GlobalHistory().Add(kOutputDeviceHistory, device);
  if (app.ExecuteDialog(*dialog) == ui::cmCancel) return;
  OutputDevice = CleanOutputDevice(line->Text());
}

}  // namespace moldar::app
