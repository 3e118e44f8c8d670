/*
 * Checks the output device from name to closing. A name is first resolved to a printer, serial
 * port, null device, discard or file; Open, Write and Close then work on that target and return 0
 * or an errno value. Printer tests put a shell script called lp on PATH in place of the real
 * spooler, so that its input, exit status and absence can be controlled. A device that was never
 * opened, failed to open or was closed discards what is written.
 */
#include "platform/sys/output_device.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "platform/sys/dos_error.h"
#include "support/scratch_directory.h"

namespace moldar::sys {
namespace {

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // Without the execute bit the script could not be run as a program.
  chmod(path.c_str(), 0755);
}

TEST(OutputDevice, NamesResolve) {
  struct Case {
    const char* name;
    DeviceKind kind;
    const char* path;
  };
  // Device names match in any case, with an optional colon and surrounding blanks. The whole name
  // must match: LPT4 and LPT1.TXT are ordinary files. Serial ports count from zero on the system
  // side, so COM1 is ttyS0.
  const Case cases[] = {
      {"LPT1", DeviceKind::kPrinter, ""},
      {"lpt2", DeviceKind::kPrinter, ""},
      {"Lpt3:", DeviceKind::kPrinter, ""},
      {"PRN", DeviceKind::kPrinter, ""},
      {"COM1", DeviceKind::kSerial, "/dev/ttyS0"},
      {"com2:", DeviceKind::kSerial, "/dev/ttyS1"},
      {"nul", DeviceKind::kNull, "/dev/null"},
      {"", DeviceKind::kDiscard, ""},
      {"   ", DeviceKind::kDiscard, ""},
      {"LPT4", DeviceKind::kFile, "LPT4"},
      {"report.txt", DeviceKind::kFile, "report.txt"},
      {"/tmp/out.prn", DeviceKind::kFile, "/tmp/out.prn"},
      {" LPT1 ", DeviceKind::kPrinter, ""},
      {"LPT1.TXT", DeviceKind::kFile, "LPT1.TXT"},
  };
  for (const Case& c : cases) {
    DeviceTarget t = ResolveOutputDevice(c.name);
    EXPECT_EQ(t.kind, c.kind) << c.name;
    EXPECT_EQ(t.path, c.path) << c.name;
  }
}

TEST(OutputDevice, FileIsCreatedAndReplaced) {
  test_support::TempDir tmp;
  const std::string path = tmp / "print.txt";
  std::ofstream(path) << "old contents that are longer";
  OutputDevice dev;
  // Opening must empty the file. The old text is longer than the 16 bytes written below, so any
  // leftover tail would show.
  ASSERT_EQ(dev.Open(path), 0);
  EXPECT_EQ(dev.Kind(), DeviceKind::kFile);
  EXPECT_EQ(dev.Write("line 1\r\n"), 0);
  size_t written = 0;
  EXPECT_EQ(dev.Write("line 2\r\n", &written), 0);
  // The count covers this call alone: six characters plus CR and LF, not the 16 bytes written so
  // far.
  EXPECT_EQ(written, 8u);
  EXPECT_EQ(dev.Close(), 0);
  EXPECT_TRUE(dev.IsDiscard());
  EXPECT_EQ(test_support::ReadFileText(path), "line 1\r\nline 2\r\n");
  // After closing, writes go nowhere.
  EXPECT_EQ(dev.Write("lost"), 0);
  EXPECT_EQ(test_support::ReadFileText(path), "line 1\r\nline 2\r\n");
}

TEST(OutputDevice, RelativeNameIsInTheCurrentDirectory) {
  test_support::TempDir tmp;
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir(tmp.Path().c_str()), 0);
  OutputDevice dev;
  // The current directory belongs to the whole process. The result is kept and checked after
  // changing back, so a failed open does not leave later tests in the wrong directory.
  int rc = dev.Open("Report.Prn");
  EXPECT_EQ(dev.Write("x"), 0);
  dev.Close();
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(test_support::ReadFileText(tmp / "Report.Prn"), "x");
}

TEST(OutputDevice, NulAndDiscard) {
  OutputDevice dev;
  EXPECT_TRUE(dev.IsDiscard());
  EXPECT_EQ(dev.Write("nowhere"), 0);
  ASSERT_EQ(dev.Open("NUL"), 0);
  EXPECT_EQ(dev.Kind(), DeviceKind::kNull);
  EXPECT_EQ(dev.Write(std::string(100000, 'x')), 0);
  EXPECT_EQ(dev.Close(), 0);
}

TEST(OutputDevice, FailuresAreStatuses) {
  test_support::TempDir tmp;
  OutputDevice dev;
  EXPECT_EQ(dev.Open(tmp / "no/such/dir/file"), ENOENT);
  EXPECT_TRUE(dev.IsDiscard());
  EXPECT_EQ(dev.Open(tmp.Path()), EISDIR);
  // On Linux, writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
  if (access("/dev/full", W_OK) == 0) {
    ASSERT_EQ(dev.Open("/dev/full"), 0);
    // Starts at a wrong value to show that a failed write still sets the count.
    size_t written = 99;
    int err = dev.Write("abc", &written);
    EXPECT_EQ(err, ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(DosErrorFromErrno(err, IoOp::kWrite), kDosWriteFailed);
  }
}

class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(tmp_.Path().empty()); }
  // Puts a program named lp first on PATH.
  std::unique_ptr<test_support::ScopedEnv> FakeSpooler(const std::string& body) {
    WriteScript(tmp_ / "lp", body);
    // The system directories stay on PATH because the scripts call cat and touch. The caller must
    // hold the returned object while it prints.
    return std::make_unique<test_support::ScopedEnv>("PATH", (tmp_.Path() + ":/usr/bin:/bin").c_str());
  }
  test_support::TempDir tmp_;
};

TEST_F(PrinterTest, PrintsThroughTheSpooler) {
  // The script saves its input as the job and chatters on both output streams; none of that may
  // end up in the job or upset the result.
  auto path = FakeSpooler("cat > '" + (tmp_ / "job") + "'; echo 'request id is x' ; echo noise >&2");
  OutputDevice dev;
  ASSERT_EQ(dev.Open("LPT1"), 0);
  EXPECT_EQ(dev.Kind(), DeviceKind::kPrinter);
  EXPECT_EQ(dev.Write("========\r\n"), 0);
  EXPECT_EQ(dev.Write("HEX :\r\n"), 0);
  EXPECT_EQ(dev.Close(), 0);
  EXPECT_EQ(test_support::ReadFileText(tmp_ / "job"), "========\r\nHEX :\r\n");
}

TEST_F(PrinterTest, EmptyPrintMakesNoJob) {
  auto path = FakeSpooler("touch '" + (tmp_ / "started") + "'; cat >/dev/null");
  OutputDevice dev;
  ASSERT_EQ(dev.Open("prn"), 0);
  EXPECT_EQ(dev.Close(), 0);
  // The script would create this file as soon as it ran, so its absence shows that lp was not
  // started.
  EXPECT_FALSE(std::ifstream(tmp_ / "started").good());
}

TEST_F(PrinterTest, SpoolerFailureIsReported) {
  auto path = FakeSpooler("cat >/dev/null; exit 1");
  OutputDevice dev;
  ASSERT_EQ(dev.Open("LPT2"), 0);
  EXPECT_EQ(dev.Write("x"), 0);
  // The write succeeds because the script reads its input; the exit status of 1 is known only at
  // the end, so Close reports it.
  EXPECT_EQ(dev.Close(), EIO);
}

TEST_F(PrinterTest, SpoolerThatStopsReadingGivesEpipeNotADeadProgram) {
  auto path = FakeSpooler("exit 0");
  OutputDevice dev;
  ASSERT_EQ(dev.Open("LPT1"), 0);
  std::string block(1 << 16, 'x');
  int err = 0;
  // The first writes may succeed while the pipe still has room or the script is still running, so
  // up to 4 MiB is sent until an error appears. A SIGPIPE with its default action would end the
  // test program here.
  for (int i = 0; i < 64 && err == 0; ++i) err = dev.Write(block);
  EXPECT_EQ(err, EPIPE);
  EXPECT_EQ(DosErrorFromErrno(err, IoOp::kWrite), kDosDeviceWriteFault);
  dev.Close();
}

TEST_F(PrinterTest, NoSpoolerMeansNoPrinter) {
  test_support::ScopedEnv path("PATH", tmp_.Path().c_str());  // holds no lp
  OutputDevice dev;
  EXPECT_EQ(dev.Open("LPT1"), ENODEV);
  EXPECT_TRUE(dev.IsDiscard());
  EXPECT_EQ(FindOnPath("lp"), "");
  // The shell is not found either, so the search has no built-in fallback directories.
  EXPECT_EQ(FindOnPath("sh"), "");
}

TEST(OutputDeviceSearch, FindsProgramsOnPath) {
  test_support::ScopedEnv path("PATH", "/nonexistent:/bin:/usr/bin");
  std::string sh = FindOnPath("sh");
  EXPECT_FALSE(sh.empty());
  EXPECT_EQ(sh.substr(sh.size() - 3), "/sh");
  // A name that already has a directory is returned as it is.
  EXPECT_EQ(FindOnPath("/bin/sh"), "/bin/sh");
  EXPECT_EQ(FindOnPath("no-such-program-anywhere"), "");
}

}  // namespace
}  // namespace moldar::sys
