// The Options commands on a headless application: the setup file through
// Save Setup, Load Setup and a restart; the dialogs of the buffer size, the
// default extension and the output device with their cleaning; the
// palettes; the video mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_commands.h"
#include "app/option_commands.h"
#include "app/settings.h"
#include "app/setup_file.h"
#include "app_test_support.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/history_store.h"
#include "platform/ui/palette.h"
#include "platform/ui/program.h"

namespace moldar::app {
namespace {

using testing::AppHarness;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OptionsTest : public ::testing::Test {
 protected:
  std::string SetupPath() const { return h_.Directory() + "/MOLDAR.CFG"; }
  // Types `text` over the focused line's selected text, then Enter.
  void Type(const std::string& text) {
    h_.Terminal().PushText(text);
    h_.Terminal().PushKey(text::kKeyEnter);
  }
  // Gives the terminal `rows` rows with no resize left waiting in its input.
  void ResizeTerminal(int rows) {
    term::InputEvent event;
    while (h_.Terminal().HasPendingInput()) h_.Terminal().ReadEvent(event, 0);
    h_.Terminal().Resize(80, rows);
    while (h_.Terminal().HasPendingInput()) h_.Terminal().ReadEvent(event, 0);
  }
  AppHarness h_;
};

TEST_F(OptionsTest, SaveSetupThenLoadSetupAndRestartKeepEverySetting) {
  UtilityApp& app = h_.Start();
  InterruptNumber = 0x62;
  BufferSize = 4321;
  DefaultExtension = "DAT";
  OutputDevice = "REPORT";
  app.AppPalette()[0] = 0x4E;   // desktop
  app.AppPalette()[62] = 0x1A;  // the last entry
  const ui::Palette saved_palette = app.AppPalette();

  SaveSetupCommand(app);
  const std::vector<uint8_t> bytes = ReadBytes(SetupPath());
  ASSERT_EQ(bytes.size(), kSetupFileSize);
  EXPECT_EQ(bytes[0], 0x62);
  EXPECT_EQ(bytes[1], 63);
  EXPECT_EQ(bytes[2], 0x4E);
  EXPECT_EQ(bytes[64], 0x1A);

  // Everything changed, then read back.
  InterruptNumber = 1;
  BufferSize = 1;
  DefaultExtension = "X";
  OutputDevice = "NUL";
  app.ResetPalette(app.GetPaletteKind());
  LoadSetupCommand(app);
  EXPECT_EQ(InterruptNumber, 0x62);
  EXPECT_EQ(BufferSize, 4321);
  EXPECT_EQ(DefaultExtension, "DAT");
  EXPECT_EQ(OutputDevice, "REPORT");
  EXPECT_EQ(app.AppPalette(), saved_palette);
  // Redrawn in the loaded colours: the desktop's cells carry attribute 0x4E.
  EXPECT_EQ(app.Screen().At(40, 12).attr, 0x4E);

  // A new run of the program starts with them.
  h_.Stop();
  InterruptNumber = record::kDefaultInterruptNumber;
  BufferSize = 16384;
  DefaultExtension = "*";
  OutputDevice = "LPT1";
  UtilityApp& again = h_.Start();
  EXPECT_EQ(InterruptNumber, 0x62);
  EXPECT_EQ(BufferSize, 4321);
  EXPECT_EQ(DefaultExtension, "DAT");
  EXPECT_EQ(OutputDevice, "REPORT");
  EXPECT_FALSE(SmallFont);
  EXPECT_EQ(again.AppPalette(), saved_palette);
}

TEST_F(OptionsTest, WithoutASetupFileTheDefaultsHold) {
  ASSERT_FALSE(std::filesystem::exists(SetupPath()));
  UtilityApp& app = h_.Start();
  EXPECT_EQ(InterruptNumber, 123);
  EXPECT_EQ(BufferSize, 16384);
  EXPECT_FALSE(SmallFont);
  EXPECT_EQ(app.ScreenMode() & ui::kScreenFont8x8, 0);
  EXPECT_EQ(DefaultExtension, "*");
  EXPECT_EQ(OutputDevice, "LPT1");
  EXPECT_EQ(app.AppPalette(), ui::StandardAppPalette(app.GetPaletteKind()));

  // Load Setup with no file changes nothing.
  BufferSize = 77;
  OutputDevice = "REPORT";
  LoadSetupCommand(app);
  EXPECT_EQ(BufferSize, 77);
  EXPECT_EQ(OutputDevice, "REPORT");
  EXPECT_FALSE(std::filesystem::exists(SetupPath()));
}

TEST_F(OptionsTest, DefaultExtensionDialogCleansWhatIsTyped) {
  UtilityApp& app = h_.Start();
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"dat", "DAT"}, {".dat", "DAT"}, {"rec", "REC"}, {"*", "*"}, {"a.b", "AB"}, {"  ", ""}, {"\u00e2x", "AX"},
  };
  for (const Case& c : cases) {
    DefaultExtension = "OLD";
    Type(c.typed);
    h_.Terminal().ClearShown();
    DefaultExtensionCommand(app);
    EXPECT_EQ(DefaultExtension, c.stored) << c.typed;
  }

  // Cancel keeps the extension; the line starts with it.
  DefaultExtension = "DAT";
  h_.Terminal().PushText("xyz");
  h_.Terminal().PushKey(text::kKeyEsc);
  DefaultExtensionCommand(app);
  EXPECT_EQ(DefaultExtension, "DAT");
  // Enter alone keeps the text the line was given.
  h_.Terminal().PushKey(text::kKeyEnter);
  DefaultExtensionCommand(app);
  EXPECT_EQ(DefaultExtension, "DAT");
}

TEST_F(OptionsTest, DefaultExtensionDialogSitsAtTheTopLeftOfTheDesktop) {
  UtilityApp& app = h_.Start();
  h_.Terminal().ClearShown();
  DefaultExtensionCommand(app);  // cancelled by the Esc that follows
  // The frame's top row is the desktop's first row (screen row 1) from
  // column 0; the label and the line are at columns 4 to 19 of the rows below.
  auto row = [](const std::string& screen, int y) {
    size_t at = 0;
    for (int i = 0; i < y; ++i) at = screen.find('\n', at) + 1;
    return screen.substr(at, screen.find('\n', at) - at);
  };
  bool seen = false;
  for (const std::string& screen : h_.Terminal().Shown())
    if (row(screen, 1).rfind("\u2554", 0) == 0 && row(screen, 1).find("Default File") != std::string::npos &&
        row(screen, 3).rfind("\u2551    File Extension ", 0) == 0 && row(screen, 4).rfind("\u2551    *  ", 0) == 0)
      seen = true;
  EXPECT_TRUE(seen);
}

TEST_F(OptionsTest, OutputDeviceDialogCleansWhatIsTypedAndOffersThePorts) {
  UtilityApp& app = h_.Start();
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"lpt1:", "LPT1"}, {"c:\\out.txt", "COUTTXT"}, {"report", "REPORT"},
      {"COM2", "COM2"},  {"a,b*c", "A,B*C"},         {"x\"y'z+w/v;u<t=s>r?q[p]o|n", "XYZWVUTSRQPON"},
  };
  for (const Case& c : cases) {
    OutputDevice = "LPT1";
    Type(c.typed);
    OutputDeviceCommand(app);
    EXPECT_EQ(OutputDevice, c.stored) << c.typed;
  }

  // The line starts with the device; the ports are in history list 5 with
  // LPT1 the newest, each once however often the dialog ran.
  ui::HistoryStore& history = ui::GlobalHistory();
  history.Clear();
  OutputDevice = "COM1";
  h_.Terminal().ClearShown();
  OutputDeviceCommand(app);  // cancelled by the Esc that follows
  OutputDeviceCommand(app);
  EXPECT_TRUE(h_.Terminal().Showed(" COM1 "));
  EXPECT_TRUE(h_.Terminal().Showed("Output Device"));
  ASSERT_EQ(history.Count(kOutputDeviceHistory), 5u);
  const char* expected[] = {"COM2", "COM1", "LPT3", "LPT2", "LPT1"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(history.Entry(kOutputDeviceHistory, i), expected[i]);

  // A device name of 79 characters is kept whole.
  const std::string long_name(79, 'Q');
  Type(long_name);
  OutputDeviceCommand(app);
  EXPECT_EQ(OutputDevice, long_name);

  // Cancel keeps the device.
  OutputDevice = "REPORT";
  h_.Terminal().PushText("prn");
  h_.Terminal().PushKey(text::kKeyEsc);
  OutputDeviceCommand(app);
  EXPECT_EQ(OutputDevice, "REPORT");
}

TEST_F(OptionsTest, BufferSizeIsRangeChecked) {
  UtilityApp& app = h_.Start();
  const uint16_t limit = BufferSizeLimit();
  ASSERT_GT(limit, 0);
  EXPECT_LE(limit, 64000);
  BufferSize = 2048;

  Type("70000");  // refused; the Escs that follow close the message and cancel
  h_.Terminal().ClearShown();
  BufferSizeCommand(app);
  // The message wraps in its box after "to".
  EXPECT_TRUE(h_.Terminal().Showed("Buffer Size must be from 0 to"));
  EXPECT_TRUE(h_.Terminal().Showed(" " + std::to_string(limit) + ". "));
  EXPECT_TRUE(h_.Terminal().Showed("Set Buffer Size"));
  EXPECT_EQ(BufferSize, 2048);

  Type("512");
  BufferSizeCommand(app);
  EXPECT_EQ(BufferSize, 512);

  Type("0");
  BufferSizeCommand(app);
  EXPECT_EQ(BufferSize, 0);

  // The line starts with the current size; Enter keeps it.
  BufferSize = 999;
  h_.Terminal().ClearShown();
  h_.Terminal().PushKey(text::kKeyEnter);
  BufferSizeCommand(app);
  EXPECT_EQ(BufferSize, 999);
  EXPECT_TRUE(h_.Terminal().Showed("999"));

  h_.Terminal().PushText("100");
  h_.Terminal().PushKey(text::kKeyEsc);
  BufferSizeCommand(app);
  EXPECT_EQ(BufferSize, 999);
}

TEST_F(OptionsTest, BufferSizeLimitIsAtMost64000) {
  // This machine has far more than 64000 bytes free.
  EXPECT_EQ(BufferSizeLimit(), 64000);
}

TEST_F(OptionsTest, DefaultColorsThenSaveSetupStoresTheStandardPalette) {
  UtilityApp& app = h_.Start();
  const struct {
    uint16_t command;
    ui::PaletteKind kind;
  } cases[] = {
      {cmColorPalette, ui::PaletteKind::kColor},
      {cmBlackWhitePalette, ui::PaletteKind::kBlackWhite},
      {cmMonochromePalette, ui::PaletteKind::kMonochrome},
  };
  for (const auto& c : cases) {
    // Every palette changed first.
    for (ui::PaletteKind kind : {ui::PaletteKind::kColor, ui::PaletteKind::kBlackWhite, ui::PaletteKind::kMonochrome})
      for (char& attr : app.AppPalette(kind)) attr = 0x5A;
    DefaultColorsCommand(app, c.command);
    EXPECT_EQ(app.GetPaletteKind(), c.kind);
    EXPECT_EQ(app.AppPalette(), ui::StandardAppPalette(c.kind));
    SaveSetupCommand(app);
    const std::vector<uint8_t> bytes = ReadBytes(SetupPath());
    ASSERT_EQ(bytes.size(), kSetupFileSize);
    ASSERT_EQ(bytes[1], 63);
    const ui::Palette& standard = ui::StandardAppPalette(c.kind);
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 65), standard) << static_cast<int>(c.kind);
    // The screen shows it: the desktop background in the standard attribute.
    EXPECT_EQ(app.Screen().At(40, 12).attr, static_cast<uint8_t>(standard[0]));
  }
  // Other commands leave the palette alone.
  app.AppPalette()[0] = 0x11;
  DefaultColorsCommand(app, cmColors);
  EXPECT_EQ(app.AppPalette()[0], 0x11);
}

TEST_F(OptionsTest, ColorsDialogOffersTheGroupsInOrder) {
  const std::vector<ui::ColorGroup> groups = ColorDialogGroups();
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, "Desktop");
  EXPECT_EQ(groups[1].name, "Menus");
  EXPECT_EQ(groups[2].name, "Dialog Boxes");
  EXPECT_EQ(groups[3].name, "Windows");
  EXPECT_EQ(groups[0].items.size(), 1u);
  EXPECT_EQ(groups[1].items.size(), 6u);
  EXPECT_EQ(groups[2].items.size(), 29u);
  EXPECT_EQ(groups[3].items.size(), 6u);
  // The dialog entries run 33..61 in table order, the menu and window ones
  // as the table orders them.
  for (size_t i = 0; i < groups[2].items.size(); ++i) EXPECT_EQ(groups[2].items[i].index, 33 + i);
  EXPECT_EQ(groups[1].items[2].name, "Selected item");
  EXPECT_EQ(groups[1].items[2].index, 5);
  EXPECT_EQ(groups[1].items[3].index, 4);
  EXPECT_EQ(groups[3].items[0].name, "Frame active");
  EXPECT_EQ(groups[3].items[0].index, 9);
  EXPECT_EQ(groups[3].items[1].index, 8);
  EXPECT_EQ(groups[2].items.back().name, "Information pane");
}

TEST_F(OptionsTest, ColorsChangesAnEntryUnlessCancelled) {
  UtilityApp& app = h_.Start();
  const ui::Palette before = app.AppPalette();
  const uint8_t desktop = static_cast<uint8_t>(before[0]);

  // Group "Desktop", item "Background": to the foreground grid, one colour on.
  h_.Terminal().PushKey(text::kKeyTab);
  h_.Terminal().PushKey(text::kKeyTab);
  h_.Terminal().PushKey(text::kKeyRight);
  h_.Terminal().PushKey(text::kKeyEsc);
  h_.Terminal().ClearShown();
  ColorsCommand(app);
  EXPECT_TRUE(h_.Terminal().Showed("Dialog Boxes"));
  EXPECT_EQ(app.AppPalette(), before);

  h_.Terminal().PushKey(text::kKeyTab);
  h_.Terminal().PushKey(text::kKeyTab);
  h_.Terminal().PushKey(text::kKeyRight);
  h_.Terminal().PushKey(text::kKeyEnter);
  ColorsCommand(app);
  const uint8_t changed = static_cast<uint8_t>((desktop & 0xF0) | (((desktop & 0x0F) + 1) & 0x0F));
  EXPECT_EQ(static_cast<uint8_t>(app.AppPalette()[0]), changed);
  for (size_t i = 1; i < before.size(); ++i) EXPECT_EQ(app.AppPalette()[i], before[i]) << i;
  EXPECT_EQ(app.Screen().At(40, 12).attr, changed);

  // And Save Setup keeps it.
  SaveSetupCommand(app);
  EXPECT_EQ(ReadBytes(SetupPath())[2], changed);
}

TEST_F(OptionsTest, ToggleVideoModeFlipsSmallFontAndTheRows) {
  UtilityApp& app = h_.Start();
  ASSERT_EQ(app.Size().y, 25);
  h_.Command(cmToggleVideo);
  EXPECT_TRUE(SmallFont);
  EXPECT_NE(app.ScreenMode() & ui::kScreenFont8x8, 0);
  EXPECT_EQ(app.Size().y, 50);

  // Saved in 43/50-line mode, a new run starts in it.
  SaveSetupCommand(app);
  EXPECT_EQ(ReadBytes(SetupPath())[259], 1);
  h_.Stop();
  SmallFont = false;
  ResizeTerminal(25);
  UtilityApp& again = h_.Start();
  h_.Pump();
  EXPECT_TRUE(SmallFont);
  EXPECT_EQ(again.Size().y, 50);

  h_.Command(cmToggleVideo);
  EXPECT_FALSE(SmallFont);
  EXPECT_EQ(again.ScreenMode() & ui::kScreenFont8x8, 0);
  EXPECT_EQ(again.Size().y, 25);
}

TEST_F(OptionsTest, LoadSetupTakesSmallFontWithoutSwitchingTheScreen) {
  UtilityApp& app = h_.Start();
  SmallFont = true;
  SaveSetupCommand(app);
  SmallFont = false;
  LoadSetupCommand(app);
  EXPECT_TRUE(SmallFont);
  EXPECT_EQ(app.Size().y, 25);
  EXPECT_EQ(app.ScreenMode() & ui::kScreenFont8x8, 0);
}

}  // namespace
}  // namespace moldar::app
