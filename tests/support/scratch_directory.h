// Scratch space for tests, made one way for every test program: under
// $MOLDAR_TEST_TMP (CTest points it into the build tree) or the system's
// temporary directory, each directory named after the running test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace moldar::test_support {

// $MOLDAR_TEST_TMP, or the system's temporary directory; made if missing.
std::filesystem::path ScratchRoot();

// "Suite.Name" of the running test ('/' of parameterised names made '_'),
// or `fallback` outside a test.
std::string RunningTestName(std::string_view fallback = "test");

// A fresh, empty directory for the running test: `prefix`, the test's name,
// this process and a count (so each call gives a new one). It stays after
// the test so that its files can be looked at when the test fails.
std::string ScratchDirectory(std::string_view prefix = {});

// A fresh directory made as ScratchDirectory makes one, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  std::string operator/(std::string_view name) const { return File(name); }

 private:
  std::string path_;
};

// The whole of a file's bytes ("" when it cannot be read), and a file made
// to hold exactly `bytes`.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, std::string_view bytes);

// Sets (or, for nullptr, removes) an environment variable for a scope and
// puts the old value back afterwards; the time zone is read again both
// times, so TZ may be changed this way.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace moldar::test_support
