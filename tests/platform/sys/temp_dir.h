// A fresh directory under $MOLDAR_TEST_TMP (or /tmp) for one test, removed
// with its contents afterwards; and a scoped environment variable.
#pragma once

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace moldar::sys::testing {

// The directory lives exactly as long as the object. If creating it fails, the path stays empty
// and the destructor removes nothing.
class TempDir {
 public:
  TempDir() {
    const char* root = std::getenv("MOLDAR_TEST_TMP");
    std::filesystem::path base = root && *root ? root : "/tmp";
    std::filesystem::create_directories(base);
    std::string templ = (base / "sys-XXXXXX").string();
    // mkdtemp fills in the X's in place, so it needs the string's writable buffer.
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~TempDir() {
    if (!path_.empty()) {
      // With an error_code a failed removal is ignored instead of throwing out of the destructor.
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied before setenv can invalidate the pointer. An unset variable leaves old_ empty, which
    // differs from one set to "".
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    // Makes a changed TZ take effect at once.
    tzset();
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
    tzset();
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace moldar::sys::testing
