/*
 * Translates errno values into DOS result codes and those codes into message text. The errno alone
 * decides most cases; the operation settles the rest, and a failed open may also look at the
 * path's directory.
 */
#include "dos_error.h"

#include <cerrno>

#include "path.h"

namespace moldar::sys {

uint16_t DosErrorFromErrno(int err, IoOp op) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EXDEV:
      return kDosNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosWriteFailed;
    case EROFS:
      return kDosWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so a separate case for it would not
    // compile.
    case EAGAIN:
      return kDosDriveNotReady;
    case ESPIPE:
      return kDosSeekError;
    case EPIPE:
      return kDosDeviceWriteFault;
    case EINVAL:
      if (op == IoOp::kOpen) return kDosInvalidAccessCode;
      break;
    default:
      break;
  }
  // Reached by errno values without a code of their own, and by EINVAL outside an open. EIO, for
  // example, becomes 100 on a read, 101 on a write or close, and 162 on an open.
  switch (op) {
    case IoOp::kRead:
      return kDosReadPastEnd;
    case IoOp::kWrite:
    case IoOp::kClose:
      return kDosWriteFailed;
    default:
      return kDosHardwareFailure;
  }
}

uint16_t DosErrorForOpen(int err, const std::string& path) {
  // ENOENT does not say which part of the path is missing, so the directory is checked afterwards.
  // An empty directory part counts as present, giving 2 rather than 3.
  if (err == ENOENT) {
    std::string dir = DirectoryPart(path);
    if (!dir.empty() && !IsDirectory(dir)) return kDosPathNotFound;
    return kDosFileNotFound;
  }
  return DosErrorFromErrno(err, IoOp::kOpen);
}

std::string_view DosErrorText(uint16_t code) {
  switch (code) {
    case kDosOk:
      return "No error";
    case kDosFileNotFound:
      return "File not found";
    case kDosPathNotFound:
      return "Path not found";
    case kDosTooManyOpenFiles:
      return "Too many open files";
    case kDosAccessDenied:
      return "Access denied";
    case kDosInvalidHandle:
      return "Invalid file handle";
    case kDosNotEnoughMemory:
      return "Not enough memory";
    case kDosNotSameDevice:
      return "Not the same device";
    case kDosReadPastEnd:
      return "Disk read error";
    case kDosWriteFailed:
      return "Disk full or write failed";
    case kDosWriteProtected:
      return "Disk write-protected";
    case kDosDriveNotReady:
      return "Drive not ready";
    case kDosSeekError:
      return "Seek error";
    case kDosDeviceWriteFault:
      return "Device write fault";
    case kDosDeviceReadFault:
      return "Device read fault";
    case kDosHardwareFailure:
      return "Hardware failure";
    // Codes 1, 12 and 102 to 105 have names in the enum but no text here, so a failed open with
    // EINVAL (12) shows this general wording.
    default:
      return "DOS error";
  }
}

}  // namespace moldar::sys
