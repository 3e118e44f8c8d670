// Print (217): the window in front writes its text to the output device.
//
// The command opens OutputDevice (an existing file of that name is
// replaced once the user says Yes to "Replace it?"; No, the default,
// prints nothing), binds a DevicePrintFile over it as the current print file,
// sends cmPrintView (1202, no sender) to the desktop's current view (the
// window in front; with no window nothing is sent), closes the device and
// binds the discarding print file again. The window writes its own lines;
// windows that have nothing to print (the key browser) ignore the
// broadcast, so a file device is then created or emptied and left empty.
// A device that cannot be opened prints nothing; no message is shown.
//
// A write that fails while the window prints (a printer off line, a full
// disk) asks "Device not ready" with Retry and Cancel: Retry sends the rest
// of the line from where the failure stopped, Cancel fails the write, and
// the window stops printing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "views/print_file.h"

namespace moldar::sys {
class OutputDevice;
}

namespace moldar::ui {
class Program;
}

namespace moldar::app {

class UtilityApp;

void PrintCommand(UtilityApp& app);  // 217

// A print file over an open output device: each line goes out followed by
// CR LF. After a cancelled write every later line fails at once, without
// asking again.
class DevicePrintFile final : public views::PrintFile {
 public:
  // Asked after a failed write with its errno value; true to try again.
  using RetryQuestion = std::function<bool(int error)>;

  DevicePrintFile(sys::OutputDevice& device, RetryQuestion ask_retry);

  bool WriteLine(std::string_view cp437_bytes) override;

  bool Cancelled() const { return cancelled_; }
  // How many failed writes were met (each retry that fails counts again).
  int Failures() const { return failures_; }

 private:
  sys::OutputDevice& device_;
  RetryQuestion ask_retry_;
  std::string line_;
  bool cancelled_ = false;
  int failures_ = 0;
};

// The steps of PrintCommand with the device and the question given:
// PrintCommand is PrintFrontWindow(app, OutputDevice, AskDeviceRetry...).
void PrintFrontWindow(UtilityApp& app, std::string_view device_name, const DevicePrintFile::RetryQuestion& ask_retry);

// The question of a failed write: a warning box "Device not ready" naming
// the device and the error, with "~R~etry" (the default) and "Cancel".
// True for Retry.
bool AskDeviceRetry(ui::Program& program, std::string_view device, int error);

}  // namespace moldar::app
