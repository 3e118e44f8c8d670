// The device the program prints to, chosen by its DOS name: LPT1..LPT3 and
// PRN go to the system print spooler (`lp`, found on PATH and started
// without a shell); COM1 and COM2 are /dev/ttyS0 and /dev/ttyS1; NUL is
// /dev/null; any other name is a file of that name (relative names in the
// current directory), created or emptied. Device names are matched without
// regard to case, with or without a trailing ':'. Failures are errno values
// so that the caller can offer Retry or Cancel.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace moldar::sys {

enum class DeviceKind : uint8_t { kDiscard, kPrinter, kSerial, kNull, kFile };

struct DeviceTarget {
  DeviceKind kind = DeviceKind::kDiscard;
  std::string path;  // file or device path; empty for the printer and the discard sink
};

// Where a device name leads. An empty (or all-blank) name is the discard sink.
DeviceTarget ResolveOutputDevice(std::string_view name);

// The first executable `program` in the directories of $PATH; "" when none.
std::string FindOnPath(std::string_view program);

// An open output device. A default-constructed one, and one after Close, is
// the discard sink: writes succeed and go nowhere (never to the terminal).
class OutputDevice {
 public:
  OutputDevice() = default;
  ~OutputDevice();
  OutputDevice(OutputDevice&& other) noexcept;
  OutputDevice& operator=(OutputDevice&& other) noexcept;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  // Closes what was open, then opens the named device. Returns 0, or an
  // errno value: ENODEV when a printer is asked for and no `lp` is on PATH.
  // On failure the device is the discard sink.
  int Open(std::string_view name);

  // Writes all of `data`. Returns 0 or an errno value (EPIPE when the
  // spooler went away); `written` (when given) tells how many bytes went
  // out before the failure, so that a retry can go on from there. The
  // printer's spooler is started with the first write, so an empty print
  // makes no print job.
  int Write(std::string_view data, size_t* written = nullptr);

  // Closes the device and binds the discard sink. For the printer it waits
  // for the spooler and reports EIO when it failed. Returns 0 or an errno.
  int Close();

  DeviceKind Kind() const { return kind_; }
  bool IsDiscard() const { return kind_ == DeviceKind::kDiscard; }

 private:
  int StartSpooler();
  void Reset();

  DeviceKind kind_ = DeviceKind::kDiscard;
  int fd_ = -1;
  pid_t spooler_ = -1;
  std::string spooler_path_;
};

}  // namespace moldar::sys
