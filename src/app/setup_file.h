// The setup file: one 344-byte record holding the user's settings.
//
//   offset size  field
//        0    1  interrupt number
//        1  256  application palette: length byte (63), 63 attributes, 192 unused
//      257    2  buffer size, little-endian
//      259    1  small font: 0 or 1
//      260    4  default extension: length byte, up to 3 characters
//      264   80  output device: length byte, up to 79 characters
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace moldar::app {

inline constexpr size_t kSetupFileSize = 344;
inline constexpr size_t kPaletteSize = 63;

struct SetupData {
  uint8_t interrupt_number = 0x7B;
  std::array<uint8_t, kPaletteSize> palette{};
  bool has_palette = false;  // the palette field was read
  uint16_t buffer_size = 16384;
  bool small_font = false;
  std::string default_extension = "*";
  std::string output_device = "LPT1";
};

std::vector<uint8_t> EncodeSetup(const SetupData& data);

// Reads a setup record into `data`. Fields that lie wholly inside `bytes`
// take effect; the others keep the values `data` had. The texts are
// clamped to their fields and cleaned as the option dialogs clean them, and
// a palette text is cut to 63 attributes (a shorter one replaces only its
// first entries).
void DecodeSetup(std::span<const uint8_t> bytes, SetupData& data);

// Where the setup file lives: $MOLDAR_SETUP when set; else the executable's
// path with its extension replaced by "CFG" when that file exists or its
// folder can be written; else $XDG_CONFIG_HOME/moldar/MOLDAR.CFG
// (~/.config/moldar/MOLDAR.CFG).
std::string SetupFilePath();

// The executable-relative name: "/opt/m/moldar" -> "/opt/m/moldar.CFG",
// "/opt/m/moldar.bin" -> "/opt/m/moldar.CFG".
std::string SetupNameBeside(const std::string& executable);

// Reads the file into `data`; false when it cannot be opened (data unchanged).
bool LoadSetupFile(const std::string& path, SetupData& data);
// Writes the file, creating its folder when needed; false when it cannot.
bool SaveSetupFile(const std::string& path, const SetupData& data);

}  // namespace moldar::app
