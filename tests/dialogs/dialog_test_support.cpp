/*
 * Gives the dialog tests their files, file times and current directory; text goes through
 * test_support, and the scoped class returns to the saved directory when it is destroyed.
 */
#include "dialog_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace moldar::dialogs::testing {

void MakeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

void WriteFile(const std::string& path, size_t size) { WriteFileContents(path, std::string(size, 'x')); }

void WriteFileContents(const std::string& path, const std::string& contents) {
  test_support::WriteFileText(path, contents);
}

std::string ReadFileContents(const std::string& path) { return test_support::ReadFileText(path); }

void SetModificationTime(const std::string& path, int64_t unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = 0;
  // The access time gets the same value, as utimensat takes both.
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string CurrentDirectoryNow() { return std::filesystem::current_path().string(); }

// The old directory is saved before the body changes it; the other order would make the destructor
// return to `path`.
ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path) : saved_(CurrentDirectoryNow()) {
  std::filesystem::current_path(path);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() { std::filesystem::current_path(saved_); }

}  // namespace moldar::dialogs::testing
