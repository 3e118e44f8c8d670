// The classic DOS I/O result codes, from errno values, for the operations
// that report them (Load and Save of sequential files, the output devices).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moldar::sys {

enum DosError : uint16_t {
  kDosOk = 0,
  kDosInvalidFunction = 1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotEnoughMemory = 8,
  kDosInvalidAccessCode = 12,
  kDosNotSameDevice = 17,
  kDosReadPastEnd = 100,  // disk read error: reading past the end, or the read failed
  kDosWriteFailed = 101,  // disk write error: disk full, or the write failed
  kDosFileNotAssigned = 102,
  kDosFileNotOpen = 103,
  kDosNotOpenForInput = 104,
  kDosNotOpenForOutput = 105,
  kDosWriteProtected = 150,
  kDosDriveNotReady = 152,
  kDosSeekError = 156,
  kDosDeviceWriteFault = 160,
  kDosDeviceReadFault = 161,
  kDosHardwareFailure = 162,
};

// What was being done when the error came: some errno values mean a read
// or a write error depending on it.
enum class IoOp : uint8_t { kOpen, kRead, kWrite, kClose, kOther };

// 0 for 0. ENOENT 2, ENOTDIR/ENAMETOOLONG/ELOOP 3, EMFILE/ENFILE 4,
// EACCES/EPERM/EISDIR/EEXIST/EBUSY/ETXTBSY 5, EBADF 6, ENOMEM 8, EXDEV 17,
// ENOSPC/EDQUOT/EFBIG 101, EROFS 150, ENXIO/ENODEV/ENOMEDIUM/EAGAIN 152,
// ESPIPE 156, EPIPE 160; EIO and anything else 100 for reads, 101 for
// writes and closes, 162 otherwise (EINVAL on open 12).
uint16_t DosErrorFromErrno(int err, IoOp op);

// For a failed open of `path`: ENOENT is 3 (path not found) when the
// directory the file would be in does not exist, otherwise as above.
uint16_t DosErrorForOpen(int err, const std::string& path);

// A short text for a DOS result code, for messages ("Disk full or write
// failed" for 101); "DOS error" for a code without one.
std::string_view DosErrorText(uint16_t code);

}  // namespace moldar::sys
