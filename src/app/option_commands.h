// The Options commands of the Misc menu: the colours, the setup file, the
// buffer size, the Open dialog's default extension and the output device.
// (Toggle Video Mode is ToggleVideoMode of settings.h.)
//
//   207 ColorsCommand            the colour-selection dialog over the palette
//   208 SaveSetupCommand         the settings into the setup file
//   209 LoadSetupCommand         the setup file into the settings, redrawn
//   210 BufferSizeCommand        "Set Buffer Size", 0 .. min(64000, free memory)
//   211..213 DefaultColorsCommand the standard palette of color, black and
//                                white, or monochrome
//   215 DefaultExtensionCommand  "Default File Extension"
//   218 OutputDeviceCommand      "Set Output Device", history list 5
//
// The extension and the device name are upper-cased (CP437) and cleaned of
// the characters a DOS device or extension cannot hold (text::CleanDeviceText),
// so "lpt1:" becomes LPT1 and "c:\out.txt" COUTTXT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color_group.h"

namespace moldar::app {

class UtilityApp;

// The history list of the Output Device dialog.
inline constexpr uint8_t kOutputDeviceHistory = 5;
// The highest buffer size Change Buffer Size offers.
inline constexpr uint16_t kMaxBufferSize = 64000;

void ColorsCommand(UtilityApp& app);      // 207
void SaveSetupCommand(UtilityApp& app);   // 208
void LoadSetupCommand(UtilityApp& app);   // 209
void BufferSizeCommand(UtilityApp& app);  // 210
// 211 color, 212 black and white, 213 monochrome; any other command does nothing.
void DefaultColorsCommand(UtilityApp& app, uint16_t command);
void DefaultExtensionCommand(UtilityApp& app);  // 215
void OutputDeviceCommand(UtilityApp& app);      // 218

// The groups and items the Colors dialog offers, in their order.
std::vector<ui::ColorGroup> ColorDialogGroups();

// The upper limit of Change Buffer Size: 64000, or the free memory when
// that is less.
uint16_t BufferSizeLimit();

// What the dialogs store for a typed text: upper-cased, cleaned, and cut to
// at most 3 (extension) or 79 (device) characters.
std::string CleanExtension(std::string_view typed);
std::string CleanOutputDevice(std::string_view typed);

}  // namespace moldar::app
