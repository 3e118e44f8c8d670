/*
 * Keeps one errno and one short text per thread that explain the last failure noted there. Both
 * Note functions overwrite the pair, ClearStatusDetail empties it and CopyStatusDetail hands it
 * out without clearing it. A detail can therefore be read only on the thread that noted it, and an
 * old one stays until it is overwritten or cleared.
 */
#include "engine/status_detail.h"

#include <errno.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace moldar::engine {

namespace {

struct Detail {
  int error = 0;
  char text[192] = {};
};

thread_local Detail detail;

// Short words for what the user can act on; the rest as the system says it.
const char* ErrorWords(int error) {
  // A null result means there is no short wording; NoteSystemFailure then asks strerror_r.
  switch (error) {
    case ENOSPC:
      return "disk full";
    case EDQUOT:
      return "disk quota exceeded";
    case EFBIG:
      return "file too large";
    case EIO:
      return "input/output error";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "read-only file system";
    case ENOENT:
      return "no such file or directory";
    case ENOTDIR:
      return "a directory in the path is not one";
    case EISDIR:
      return "is a directory";
    case ENAMETOOLONG:
      return "file name too long";
    case EMFILE:
    case ENFILE:
      return "too many open files";
    case ENOMEM:
      return "out of memory";
    case ENOLCK:
      return "no locks available";
    default:
      return nullptr;
  }
}

bool EndsWith(std::string_view s, std::string_view end) {
  // The size test must come first: for a shorter s the subtraction would wrap round and substr
  // would throw.
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The part of a record file a path names (docs/engine.md, section 5).
const char* PartOf(std::string_view path) {
  if (EndsWith(path, ".jnl")) return "the journal";
  if (EndsWith(path, ".sjn")) return "the transaction's super-journal";
  if (EndsWith(path, ".shm")) return "the shared region";
  return "the record file";
}

}  // namespace

void NoteSystemFailure(int error, const char* doing, std::string_view path) {
  detail.error = error;
  const char* words = ErrorWords(error);
  char other[64];
  if (!words) {
    // strerror_r's GNU form: the text may or may not land in the buffer.
    words = strerror_r(error, other, sizeof other);
  }
  // EIO, "syncing" and a path ending in ".shm" give "input/output error while syncing the shared
  // region". Longer text is cut to 191 characters and a zero.
  std::snprintf(detail.text, sizeof detail.text, "%s while %s %s", words, doing, PartOf(path));
}

void NoteLockConflict(uint32_t address, int32_t holder) {
  detail.error = 0;
  if (holder > 0) {
    std::snprintf(detail.text, sizeof detail.text, "record at position %u is locked by process %d", address,
                  static_cast<int>(holder));
  } else {
    std::snprintf(detail.text, sizeof detail.text, "record at position %u is locked by another process", address);
  }
}

void ClearStatusDetail() {
  detail.error = 0;
  detail.text[0] = '\0';
}

int CopyStatusDetail(char* text, size_t size) {
  if (text != nullptr && size > 0) {
    // One byte is kept for the zero; the test above keeps size - 1 from wrapping at size 0.
    const size_t n = std::min(std::strlen(detail.text), size - 1);
    std::memcpy(text, detail.text, n);
    text[n] = '\0';
  }
  return detail.error;
}

}  // namespace moldar::engine
