/*
 * Converts the settings to and from a fixed-layout byte record and finds, reads and writes the
 * file that holds it. Decoding works field by field over the bytes actually present, so a short
 * file still yields its leading fields. Saving goes through a temporary file that replaces the old
 * one only when complete.
 */
#include "setup_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/text/cp437.h"

namespace moldar::app {
namespace {

// Each offset is the previous one plus that field's size: 1 + 256 = 257 for the buffer size, and
// 264 + 80 = 344 for the whole record. Changing one moves all that follow and breaks existing
// files.
constexpr size_t kInterruptOffset = 0;
constexpr size_t kPaletteOffset = 1;
constexpr size_t kPaletteField = 256;
constexpr size_t kBufferSizeOffset = 257;
constexpr size_t kSmallFontOffset = 259;
constexpr size_t kExtensionOffset = 260;
constexpr size_t kExtensionField = 4;
constexpr size_t kDeviceOffset = 264;
constexpr size_t kDeviceField = 80;

// One byte of the field goes to the length, so a 4-byte field holds 3 characters: "TEXT" is stored
// as 3, 'T', 'E', 'X'. Bytes after the text are left as they were.
void PutText(std::vector<uint8_t>& out, size_t offset, size_t field, const std::string& text) {
  size_t n = std::min(text.size(), field - 1);
  out[offset] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) out[offset + 1 + i] = static_cast<uint8_t>(text[i]);
}

// A length-prefixed text of a field that lies wholly in `bytes`, its length
// clamped to the field.
std::string GetText(std::span<const uint8_t> bytes, size_t offset, size_t field) {
  // The length byte comes from the file and may exceed the field: a 9 in the 4-byte extension
  // field is read as 3.
  size_t n = std::min<size_t>(bytes[offset], field - 1);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), n);
}

bool Fits(std::span<const uint8_t> bytes, size_t offset, size_t size) { return bytes.size() >= offset + size; }

}  // namespace

std::vector<uint8_t> EncodeSetup(const SetupData& data) {
  // Zero-filled first, so the unused palette bytes and text tails have a fixed value.
  std::vector<uint8_t> out(kSetupFileSize, 0);
  out[kInterruptOffset] = data.interrupt_number;
  out[kPaletteOffset] = kPaletteSize;
  for (size_t i = 0; i < kPaletteSize; ++i) out[kPaletteOffset + 1 + i] = data.palette[i];
  // Low byte first whatever the machine's byte order: 16384 (0x4000) is stored as 0x00, 0x40.
  out[kBufferSizeOffset] = static_cast<uint8_t>(data.buffer_size & 0xFF);
  out[kBufferSizeOffset + 1] = static_cast<uint8_t>(data.buffer_size >> 8);
  out[kSmallFontOffset] = data.small_font ? 1 : 0;
  PutText(out, kExtensionOffset, kExtensionField, data.default_extension);
  PutText(out, kDeviceOffset, kDeviceField, data.output_device);
  return out;
}

// With 259 bytes, the interrupt, palette and buffer size are taken, while the small font (259 + 1
// > 259) and both texts keep their old values.
void DecodeSetup(std::span<const uint8_t> bytes, SetupData& data) {
  if (Fits(bytes, kInterruptOffset, 1)) data.interrupt_number = bytes[kInterruptOffset];
  if (Fits(bytes, kPaletteOffset, kPaletteField)) {
    // The whole 256-byte field must be present, but at most 63 entries are used. A length of 0
    // leaves has_palette false.
    size_t n = std::min<size_t>(bytes[kPaletteOffset], kPaletteSize);
    for (size_t i = 0; i < n; ++i) data.palette[i] = bytes[kPaletteOffset + 1 + i];
    data.has_palette = n > 0;
  }
  if (Fits(bytes, kBufferSizeOffset, 2))
    data.buffer_size = static_cast<uint16_t>(bytes[kBufferSizeOffset] | (bytes[kBufferSizeOffset + 1] << 8));
  if (Fits(bytes, kSmallFontOffset, 1)) data.small_font = bytes[kSmallFontOffset] != 0;
  if (Fits(bytes, kExtensionOffset, kExtensionField))
    data.default_extension =
        text::CleanDeviceText(text::UpperCaseCp437(GetText(bytes, kExtensionOffset, kExtensionField)));
  if (Fits(bytes, kDeviceOffset, kDeviceField))
    data.output_device = text::CleanDeviceText(text::UpperCaseCp437(GetText(bytes, kDeviceOffset, kDeviceField)));
}

std::string SetupNameBeside(const std::string& executable) {
  size_t slash = executable.rfind('/');
  size_t dot = executable.rfind('.');
  // A dot counts only after the last slash: "/opt/a.b/moldar" has no extension and becomes
  // "/opt/a.b/moldar.CFG", not "/opt/a.CFG".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return executable.substr(0, dot + 1) + "CFG";
  return executable + ".CFG";
}

std::string SetupFilePath() {
  // A variable that is set but empty counts as unset, here and for the two below.
  if (const char* env = std::getenv("MOLDAR_SETUP"); env && *env) return env;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::string beside = SetupNameBeside(exe.string());
    std::string dir = exe.parent_path().string();
    // An existing file is chosen even in a folder that can't be written, so its settings still
    // load. The error code keeps exists from throwing.
    if (std::filesystem::exists(beside, ec) || access(dir.c_str(), W_OK) == 0) return beside;
  }
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    // With neither variable set, the path is relative to the working directory.
    base = ".";
  }
  return base + "/moldar/MOLDAR.CFG";
}

bool LoadSetupFile(const std::string& path, SetupData& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<uint8_t> bytes(kSetupFileSize);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read sets the stream's fail bit, which is no error here; gcount gives the bytes that
  // arrived, and the vector is cut to them so that DecodeSetup skips absent fields.
  bytes.resize(static_cast<size_t>(in.gcount()));
  DecodeSetup(bytes, data);
  return true;
}

bool SaveSetupFile(const std::string& path, const SetupData& data) {
  std::error_code ec;
  auto parent = std::filesystem::path(path).parent_path();
  // The result isn't checked: if the folder is still missing, opening the temporary file fails and
  // reports it.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  // Write beside and rename, so that a failed write never leaves half a file.
  std::string tmp = path + ".tmp";
  std::vector<uint8_t> bytes = EncodeSetup(data);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The record may sit in the stream's buffer until now, so a full disk may show only after the
    // flush. The check has to follow it.
    out.flush();
    if (!out) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  // The inner block has closed the stream by now. Both names are in the same folder, so the rename
  // replaces the old file in one step.
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace moldar::app
