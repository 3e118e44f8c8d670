// Print on a headless application with a real record file: what reaches the
// output device for the window in front, the key browser and no window;
// the discarding print file between prints; failed writes with Retry and
// Cancel.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/app_commands.h"
#include "app/print_command.h"
#include "app/settings.h"
#include "app_test_support.h"
#include "platform/sys/output_device.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/desktop.h"
#include "platform/ui/window.h"
#include "support/scratch_directory.h"
#include "views/print_file.h"

namespace moldar::app {
namespace {

using testing::AppHarness;
using testing::MakeTestFile;

// The dump a buffer window prints for `bytes`.
std::string Dump(const std::string& bytes) {
  std::string ascii, hex;
  static const char k_digits[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto b = static_cast<uint8_t>(ch);
    ascii.push_back(b < 32 ? ' ' : ch);
    hex.push_back(k_digits[b >> 4]);
    hex.push_back(k_digits[b & 15]);
  }
  return std::string(80, '=') + "\r\n" + "ASCII :\r\n" + ascii + "\r\n\r\n" + "HEX :\r\n" + hex + "\r\n\r\n";
}

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(getcwd(saved_cwd_, sizeof saved_cwd_) != nullptr);
    ASSERT_EQ(chdir(h_.Directory().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(saved_cwd_), 0); }

  // The test file open, the first record read: "R000" five times.
  UtilityApp& StartWithFile() {
    const std::string path = MakeTestFile(h_.Directory(), "test.dat", 1, 3);
    UtilityApp& app = h_.Start({path});
    h_.Command(cmGetFirst);
    return app;
  }
  std::string Report() const { return test_support::ReadFileText(h_.Directory() + "/REPORT"); }
  // Print onto the REPORT that is there: the question comes, answered Yes.
  void PrintReplacing(UtilityApp& app) {
    h_.Terminal().ClearShown();
    h_.Terminal().PushText("y");
    PrintCommand(app);
    EXPECT_TRUE(h_.Terminal().Showed("REPORT exists.")) << "asked before it was replaced";
  }
  std::string FrontTitle(UtilityApp& app) const {
    auto* window = dynamic_cast<ui::Window*>(app.GetDesktop()->Current());
    return window != nullptr ? window->Title() : "";
  }

  AppHarness h_;
  char saved_cwd_[4096] = {};
};

TEST_F(PrintTest, DataBufferWindowPrintsItsDumpIntoAFileInTheCurrentDirectory) {
  UtilityApp& app = StartWithFile();
  app.File.DataBuffer()[3] = 0x1B;  // a control byte prints as a space in the ASCII dump
  app.File.DataBuffer()[4] = 0xC4;  // and a CP437 line character as itself
  h_.Command(cmDataBuffer);
  ASSERT_EQ(app.File.DataBufferSize(), 20);
  OutputDevice = "REPORT";
  h_.Terminal().ClearShown();
  PrintCommand(app);
  const std::string bytes(reinterpret_cast<const char*>(app.File.DataBuffer()), 20);
  EXPECT_EQ(Report(), Dump(bytes));
  EXPECT_NE(Report().find(std::string("R00 \xC4") + "000"), std::string::npos);
  // Quietly: no message, and the print file discards again.
  EXPECT_FALSE(h_.Terminal().Showed("Device not ready"));
  EXPECT_NE(dynamic_cast<views::DiscardPrintFile*>(&views::CurrentPrintFile()), nullptr);

  // A second print replaces the file once the user agrees; No (the
  // default, Enter) keeps it.
  std::memcpy(app.File.DataBuffer(), "ABCD", 4);
  const std::string first = Report();
  for (const uint16_t key : {text::kKeyEnter, text::kKeyEsc}) {
    h_.Terminal().ClearShown();
    h_.Terminal().PushKey(key);
    PrintCommand(app);
    EXPECT_TRUE(h_.Terminal().Showed("Replace it?"));
    EXPECT_EQ(Report(), first) << key;
  }
  PrintReplacing(app);
  EXPECT_EQ(Report(), Dump(std::string(reinterpret_cast<const char*>(app.File.DataBuffer()), 20)));
}

TEST_F(PrintTest, OnlyTheWindowInFrontPrints) {
  UtilityApp& app = StartWithFile();
  OutputDevice = "REPORT";
  h_.Command(cmDataBuffer);
  h_.Command(cmKeyBuffer);
  ASSERT_EQ(FrontTitle(app).rfind("Key Buffer", 0), 0u) << FrontTitle(app);
  PrintCommand(app);
  const std::string key(reinterpret_cast<const char*>(app.File.KeyBuffer()), 4);
  EXPECT_EQ(Report(), Dump(key));

  // The data buffer window brought to the front prints instead.
  h_.Command(ui::cmNext);
  ASSERT_EQ(FrontTitle(app).rfind("Data Buffer", 0), 0u) << FrontTitle(app);
  PrintReplacing(app);
  EXPECT_EQ(Report(), Dump(std::string(reinterpret_cast<const char*>(app.File.DataBuffer()), 20)));

  // A statistics window in front prints its report, title first.
  h_.Command(cmStatistics);
  const std::string title = FrontTitle(app);
  ASSERT_FALSE(title.empty());
  PrintReplacing(app);
  const std::string report = Report();
  EXPECT_EQ(report.rfind(title + "\r\n\r\n", 0), 0u) << report.substr(0, 80);
  EXPECT_EQ(report.find(std::string(80, '=')), std::string::npos);
}

TEST_F(PrintTest, NothingToPrintStillCreatesOrEmptiesTheFile) {
  struct Case {
    const char* name;
    bool key_browser;  // else no window at all
  } cases[] = {{"key browser", true}, {"no window", false}};
  for (const Case& c : cases) {
    h_.Stop();
    UtilityApp& app = StartWithFile();
    OutputDevice = "REPORT";
    if (c.key_browser) {
      h_.Command(cmDataBuffer);  // behind the key browser: it must not print
      h_.Command(cmBrowseKeys);
      ASSERT_NE(FrontTitle(app), "") << c.name;
      ASSERT_EQ(FrontTitle(app).find("Buffer"), std::string::npos) << FrontTitle(app);
    } else {
      ASSERT_EQ(app.GetDesktop()->Current(), nullptr) << c.name;
    }
    std::filesystem::remove(h_.Directory() + "/REPORT");
    PrintCommand(app);
    ASSERT_TRUE(std::filesystem::exists(h_.Directory() + "/REPORT")) << c.name;
    EXPECT_EQ(Report(), "") << c.name;
    {
      std::ofstream old(h_.Directory() + "/REPORT", std::ios::binary);
      old << "an earlier print\r\n";
    }
    PrintReplacing(app);
    EXPECT_EQ(Report(), "") << c.name;
  }
}

TEST_F(PrintTest, ADeviceThatCannotBeOpenedPrintsNothingAndSaysNothing) {
  UtilityApp& app = StartWithFile();
  h_.Command(cmDataBuffer);
  // No folder of that name: the open fails.
  OutputDevice = "missing/REPORT";
  h_.Terminal().ClearShown();
  const int escapes_before = h_.Terminal().escapes;
  PrintCommand(app);
  EXPECT_FALSE(std::filesystem::exists(h_.Directory() + "/missing"));
  // A printer with no spooler on PATH.
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path != nullptr ? old_path : "";
  setenv("PATH", h_.Directory().c_str(), 1);
  OutputDevice = "LPT1";
  PrintCommand(app);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_FALSE(h_.Terminal().Showed("Device not ready"));
  EXPECT_EQ(h_.Terminal().escapes, escapes_before);  // nothing asked
  EXPECT_NE(dynamic_cast<views::DiscardPrintFile*>(&views::CurrentPrintFile()), nullptr);
}

TEST_F(PrintTest, AFailingDeviceOffersRetryAndCancel) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  UtilityApp& app = StartWithFile();
  h_.Command(cmDataBuffer);
  OutputDevice = "/dev/full";  // every write fails: the disk is full
  h_.Terminal().ClearShown();
  h_.Terminal().PushKey(text::kKeyEnter);  // Retry; it fails again, and the Esc that follows cancels
  const int escapes_before = h_.Terminal().escapes;
  PrintCommand(app);
  EXPECT_TRUE(h_.Terminal().Showed("Device not ready"));
  EXPECT_TRUE(h_.Terminal().Showed("Retry"));
  EXPECT_TRUE(h_.Terminal().Showed("Cancel"));
  // Asked twice (Enter, then one Esc), not once more for every line the
  // window had left.
  EXPECT_EQ(h_.Terminal().escapes - escapes_before, 1);
  EXPECT_NE(dynamic_cast<views::DiscardPrintFile*>(&views::CurrentPrintFile()), nullptr);
  // The program goes on: the window is still there.
  EXPECT_EQ(FrontTitle(app).rfind("Data Buffer", 0), 0u);
}

// Keeps the file size limit and SIGXFSZ as they were.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  void Set(rlim_t bytes) {
    rlimit limit = saved_;
    limit.rlim_cur = std::min<rlim_t>(bytes, saved_.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  void Lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST_F(PrintTest, RetryGoesOnWhereTheFailedWriteStoppedAndCancelStopsTheWindow) {
  UtilityApp& app = StartWithFile();
  h_.Command(cmDataBuffer);
  const std::string expected = Dump(std::string(reinterpret_cast<const char*>(app.File.DataBuffer()), 20));
  // The limit falls inside the second line: the rule and "ASC" go out.
  const size_t limit = 82 + 3;
  struct Case {
    const char* name;
    bool retry;
  } cases[] = {{"retry", true}, {"cancel", false}};
  for (const Case& c : cases) {
    int asked = 0;
    {
      FileSizeLimit guard;
      guard.Set(limit);
      PrintFrontWindow(app, "REPORT", [&](int error) {
        ++asked;
        EXPECT_EQ(error, EFBIG);
        if (c.retry) guard.Lift();
        return c.retry;
      });
    }
    EXPECT_EQ(asked, 1) << c.name;
    if (c.retry)
      EXPECT_EQ(Report(), expected) << c.name;
    else
      EXPECT_EQ(Report(), expected.substr(0, limit)) << c.name;
  }
}

TEST(DevicePrintFile, LinesEndWithCrLfAndACancelFailsEveryLaterLine) {
  const std::string path = testing::ScratchDirectory() + "/OUT";
  sys::OutputDevice device;
  ASSERT_EQ(device.Open(path), 0);
  int asked = 0;
  DevicePrintFile file(device, [&](int) { return ++asked, false; });
  EXPECT_TRUE(file.WriteLine("one"));
  EXPECT_TRUE(file.WriteLine(""));
  EXPECT_TRUE(file.WriteLine(std::string("\0\xFF", 2)));
  ASSERT_EQ(device.Close(), 0);
  EXPECT_EQ(test_support::ReadFileText(path), std::string("one\r\n\r\n\0\xFF\r\n", 11));
  EXPECT_FALSE(file.Cancelled());

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(device.Open("/dev/full"), 0);
  DevicePrintFile full(device, [&](int error) {
    EXPECT_EQ(error, ENOSPC);
    return ++asked, false;
  });
  EXPECT_FALSE(full.WriteLine("x"));
  EXPECT_FALSE(full.WriteLine("y"));
  EXPECT_TRUE(full.Cancelled());
  EXPECT_EQ(full.Failures(), 1);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace moldar::app
