// The program-wide settings, each with its default until a setup file is
// read: the interrupt number and the buffer size (the record layer's own
// globals, named here too), the 43/50-line mode, the Open dialog's default
// extension and the output device for printing. LoadSetup and SaveSetup
// move them, with the application palette of the current kind, between
// these variables and the setup file.
#pragma once

#include <cstdint>
#include <string>

#include "app/setup_file.h"
#include "record/keyed_file.h"
#include "record/record_manager_call.h"

namespace moldar::ui {
class Program;
}

namespace moldar::app {

using record::BufferSize;       // 16384: data buffer of files with variable-length records
using record::InterruptNumber;  // 0x7B: the software interrupt of the record manager

inline constexpr size_t kMaxDefaultExtension = 3;
inline constexpr size_t kMaxOutputDevice = 79;

inline bool SmallFont = false;              // 43/50-line mode
inline std::string DefaultExtension = "*";  // the Open dialog's mask is "*." + this
inline std::string OutputDevice = "LPT1";   // where Print writes

// The settings (and the program's palette of its current kind) as a setup record.
SetupData CurrentSettings(ui::Program& program);
// Takes every field of `data` into the settings; the palette only when the
// record held one.
void ApplySettings(ui::Program& program, const SetupData& data);

// Reads the setup file (SetupFilePath) into the settings and the palette of
// the current kind. A file that cannot be opened changes nothing (false).
// Neither redraws nor changes the screen mode.
bool LoadSetup(ui::Program& program);
// Writes the settings and the current palette to the setup file; false
// when it cannot be written.
bool SaveSetup(ui::Program& program);

// Switches between the normal screen and the 43/50-line one (the 8x8 font
// flag of the screen mode inverted); SmallFont follows the new mode.
void ToggleVideoMode(ui::Program& program);
// At start-up, after LoadSetup: toggles the video mode when SmallFont and
// the screen disagree, otherwise redraws everything (for the loaded colours).
void MatchVideoMode(ui::Program& program);

}  // namespace moldar::app
