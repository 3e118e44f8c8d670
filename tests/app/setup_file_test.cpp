/*
 * Checks the settings file as a byte image, as a file on disk and as a path. EncodeSetup turns a
 * SetupData into 344 bytes and DecodeSetup reads them back field by field; SaveSetupFile and
 * LoadSetupFile do the same against a path. Several tests start from SampleSettings, whose values
 * differ from the defaults, so a field that was skipped shows up as its default.
 */
#include "app/setup_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace moldar::app {
namespace {

// The directory is emptied first, so a file left by an earlier run cannot pass for a new one.
// Tests must not share a name, or one would delete the other's files.
std::string ScratchDir(const std::string& name) {
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / ("setup-" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

SetupData SampleSettings() {
  SetupData d;
  d.interrupt_number = 0x60;
  for (size_t i = 0; i < kPaletteSize; ++i) d.palette[i] = static_cast<uint8_t>(i * 3 + 1);
  d.buffer_size = 4000;
  d.small_font = true;
  d.default_extension = "DAT";
  d.output_device = "REPORT";
  return d;
}

TEST(SetupFile, LayoutIsByteExact) {
  std::vector<uint8_t> b = EncodeSetup(SampleSettings());
  ASSERT_EQ(b.size(), 344u);
  EXPECT_EQ(b[0], 0x60);
  // The palette is a length byte, 63, followed by its entries from byte 2, so entry 62 lands at
  // byte 64. The buffer size is stored low byte first: 4000 is 0x0FA0, giving A0 at 257 and 0F at
  // 258.
  EXPECT_EQ(b[1], 63);
  EXPECT_EQ(b[2], 1);
  EXPECT_EQ(b[64], 62 * 3 + 1);
  EXPECT_EQ(b[257], 4000 & 0xFF);
  EXPECT_EQ(b[258], 4000 >> 8);
  EXPECT_EQ(b[259], 1);
  EXPECT_EQ(b[260], 3);
  EXPECT_EQ(std::string(b.begin() + 261, b.begin() + 264), "DAT");
  EXPECT_EQ(b[264], 6);
  EXPECT_EQ(std::string(b.begin() + 265, b.begin() + 271), "REPORT");
}

TEST(SetupFile, SaveThenLoadKeepsEverySetting) {
  // ScratchDir does not make "sub", so saving has to create the missing directory.
  std::string path = ScratchDir("roundtrip") + "/sub/MOLDAR.CFG";
  SetupData saved = SampleSettings();
  ASSERT_TRUE(SaveSetupFile(path, saved));
  EXPECT_EQ(std::filesystem::file_size(path), 344u);
  SetupData loaded;
  ASSERT_TRUE(LoadSetupFile(path, loaded));
  EXPECT_EQ(loaded.interrupt_number, saved.interrupt_number);
  EXPECT_EQ(loaded.palette, saved.palette);
  EXPECT_TRUE(loaded.has_palette);
  EXPECT_EQ(loaded.buffer_size, saved.buffer_size);
  EXPECT_EQ(loaded.small_font, saved.small_font);
  EXPECT_EQ(loaded.default_extension, saved.default_extension);
  EXPECT_EQ(loaded.output_device, saved.output_device);
}

TEST(SetupFile, MissingFileLeavesDefaults) {
  SetupData d;
  EXPECT_FALSE(LoadSetupFile(ScratchDir("missing") + "/none.CFG", d));
  EXPECT_EQ(d.interrupt_number, 123);
  EXPECT_EQ(d.buffer_size, 16384);
  EXPECT_FALSE(d.small_font);
  EXPECT_EQ(d.default_extension, "*");
  EXPECT_EQ(d.output_device, "LPT1");
}

// A field counts when its whole space is present. At 200 bytes the 63 palette entries are there,
// but their field runs to byte 256, so the palette is refused; at 258 bytes the buffer size still
// lacks its high byte.
TEST(SetupFile, ShortFileTakesOnlyTheFieldsItHolds) {
  std::vector<uint8_t> full = EncodeSetup(SampleSettings());
  struct Case {
    size_t length;
    bool interrupt, palette, buffer, font, extension, device;
  } cases[] = {
      {0, false, false, false, false, false, false},  {1, true, false, false, false, false, false},
      {200, true, false, false, false, false, false}, {258, true, true, false, false, false, false},
      {259, true, true, true, false, false, false},   {263, true, true, true, true, false, false},
      {343, true, true, true, true, true, false},     {344, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SetupData d;
    DecodeSetup(std::span(full.data(), c.length), d);
    EXPECT_EQ(d.interrupt_number == 0x60, c.interrupt);
    EXPECT_EQ(d.has_palette, c.palette);
    EXPECT_EQ(d.buffer_size == 4000, c.buffer);
    EXPECT_EQ(d.small_font, c.font);
    EXPECT_EQ(d.default_extension == "DAT", c.extension);
    EXPECT_EQ(d.output_device == "REPORT", c.device);
  }
}

TEST(SetupFile, GarbageLengthsAreClampedAndTextsCleaned) {
  std::vector<uint8_t> b(344, 0xFF);
  b[1] = 200;  // palette text longer than the palette
  // The length 250 is cut to the 3 bytes of the field; "d.x" then loses its dot and is put in
  // capitals, giving "DX".
  b[260] = 250;
  b[261] = 'd';
  b[262] = '.';
  b[263] = 'x';
  b[264] = 255;
  std::string device = "lpt1: c:\\out.txt";
  for (size_t i = 0; i < 79; ++i) b[265 + i] = i < device.size() ? device[i] : 'Z';
  SetupData d;
  DecodeSetup(b, d);
  EXPECT_EQ(d.palette[62], 0xFF);
  EXPECT_EQ(d.default_extension, "DX");
  EXPECT_LE(d.output_device.size(), 79u);
  EXPECT_EQ(d.output_device.substr(0, 11), "LPT1COUTTXT");
}

TEST(SetupFile, NameBesideTheExecutable) {
  EXPECT_EQ(SetupNameBeside("/opt/m/moldar"), "/opt/m/moldar.CFG");
  EXPECT_EQ(SetupNameBeside("/opt/m/moldar.bin"), "/opt/m/moldar.CFG");
  // The dot belongs to the directory, so it must not be taken for the start of an extension.
  EXPECT_EQ(SetupNameBeside("/opt/m.d/moldar"), "/opt/m.d/moldar.CFG");
}

TEST(SetupFile, EnvironmentNamesThePath) {
  setenv("MOLDAR_SETUP", "/some/where/else.cfg", 1);
  EXPECT_EQ(SetupFilePath(), "/some/where/else.cfg");
  unsetenv("MOLDAR_SETUP");
  EXPECT_NE(SetupFilePath(), "");
}

}  // namespace
}  // namespace moldar::app
