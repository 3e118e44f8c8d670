/*
 * Gives tests their own directories, whole-file reads and writes, and temporary environment
 * changes. A directory path is built from ScratchRoot, the running test's name, the process id and
 * a counter; TempDir deletes its directory at the end, while a plain ScratchDirectory is left in
 * place.
 */
#include "support/scratch_directory.h"

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace moldar::test_support {

std::filesystem::path ScratchRoot() {
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  std::filesystem::path root = base != nullptr && *base != '\0' ? base : std::filesystem::temp_directory_path();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  return root;
}

std::string RunningTestName(std::string_view fallback) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name =
      info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : std::string(fallback);
  // A slash left in the name would split it into nested directories.
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

std::string ScratchDirectory(std::string_view prefix) {
  static std::atomic<int> counter{0};
  const std::filesystem::path dir = ScratchRoot() / (std::string(prefix) + RunningTestName() + "." +
                                                     std::to_string(::getpid()) + "." + std::to_string(counter++));
  // Process ids are reused, so an earlier run may have left a directory of the same name.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

TempDir::TempDir() : path_(ScratchDirectory()) {}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The error_code form reports a failed removal without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer from getenv. An empty old_ means the
  // variable was unset, and the destructor then unsets it again.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value != nullptr)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
  ::tzset();
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
  ::tzset();
}

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileText(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace moldar::test_support
