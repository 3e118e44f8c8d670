/*
 * Moves the program-wide settings between their global variables, the program's palette and the
 * setup file. SetupData is the carrier in both directions: CurrentSettings gathers it and
 * ApplySettings spreads it. The video-mode functions keep SmallFont and the screen's font flag in
 * agreement.
 */
#include "app/settings.h"

#include <algorithm>

#include "platform/ui/program.h"

namespace moldar::app {

SetupData CurrentSettings(ui::Program& program) {
  SetupData data;
  data.interrupt_number = InterruptNumber;
  const ui::Palette& palette = program.AppPalette();
  // A program palette shorter than the record leaves zeros in the remaining entries.
  data.palette.fill(0);
  std::copy_n(palette.begin(), std::min(palette.size(), data.palette.size()), data.palette.begin());
  data.has_palette = true;
  data.buffer_size = BufferSize;
  data.small_font = SmallFont;
  data.default_extension = DefaultExtension;
  data.output_device = OutputDevice;
  return data;
}

void ApplySettings(ui::Program& program, const SetupData& data) {
  InterruptNumber = data.interrupt_number;
  if (data.has_palette) {
    ui::Palette& palette = program.AppPalette();
    // Grows a short palette but never cuts a longer one, whose entries past the record's 63 stay
    // as they are.
    if (palette.size() < data.palette.size()) palette.resize(data.palette.size());
    std::copy(data.palette.begin(), data.palette.end(), palette.begin());
  }
  BufferSize = data.buffer_size;
  SmallFont = data.small_font;
  DefaultExtension = data.default_extension.substr(0, kMaxDefaultExtension);
  OutputDevice = data.output_device.substr(0, kMaxOutputDevice);
}

bool LoadSetup(ui::Program& program) {
  SetupData data = CurrentSettings(program);
  // Starting from the current settings lets fields absent from a short file keep their values;
  // clearing the flag leaves the palette alone unless the file supplies one.
  data.has_palette = false;
  if (!LoadSetupFile(SetupFilePath(), data)) return false;
  ApplySettings(program, data);
  return true;
}

bool SaveSetup(ui::Program& program) { return SaveSetupFile(SetupFilePath(), CurrentSettings(program)); }

void ToggleVideoMode(ui::Program& program) {
  const uint16_t mode = program.ScreenMode() ^ ui::kScreenFont8x8;
  SmallFont = (mode & ui::kScreenFont8x8) != 0;
  program.SetScreenMode(mode);
}

void MatchVideoMode(ui::Program& program) {
  const bool small_screen = (program.ScreenMode() & ui::kScreenFont8x8) != 0;
  // SmallFont holds the wanted mode here, so one toggle brings the screen to it and leaves
  // SmallFont unchanged.
  if (SmallFont != small_screen)
    ToggleVideoMode(program);
  else
    program.RedrawAll();
}

}  // namespace moldar::app
