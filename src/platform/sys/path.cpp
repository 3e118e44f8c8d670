/*
 * Builds, splits and normalizes paths as text, and gets the home, current and executable paths
 * from the system. Relative paths are made absolute by JoinPath and then NormalizePath, which
 * keeps a stack of components. Because that works on the text alone, "link/../a" becomes "a" even
 * when link is a symbolic link leading elsewhere.
 */
#include "path.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace moldar::sys {
namespace {

std::string HomeOfUser(const std::string& user) {
  // The strings in pw point into this buffer, so the home directory is copied out before it goes.
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* result = nullptr;
  int rc = user.empty() ? getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result)
                        : getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &result);
  if (rc != 0 || !result || !result->pw_dir) return {};
  return result->pw_dir;
}

}  // namespace

bool IsAbsolute(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  return HomeOfUser("");
}

std::string ExpandHome(std::string_view path) {
  if (path.empty() || path[0] != '~') return std::string(path);
  size_t slash = path.find('/');
  // In "~user/x" the slash is at 5, so the name is the 4 characters after the '~'.
  std::string_view user = path.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  std::string home = user.empty() ? HomeDirectory() : HomeOfUser(std::string(user));
  if (home.empty()) return std::string(path);
  if (slash == std::string_view::npos) return home;
  return JoinPath(home, path.substr(slash + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  if (dir.empty() || IsAbsolute(name)) return std::string(name);
  std::string out(dir);
  // An empty name leaves dir as it is, without a '/' added.
  if (name.empty()) return out;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string NamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string NormalizePath(std::string_view path) {
  bool absolute = IsAbsolute(path);
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // "a/../../b" drops a at the first "..", keeps the second since the stack is empty, and
      // gives "../b". A kept ".." is never popped by the next one.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  if (out.empty()) out = ".";
  return out;
}

std::string AbsolutePathFrom(std::string_view base, std::string_view path) {
  if (IsAbsolute(path)) return NormalizePath(path);
  // An empty base counts as the root, so "a" becomes "/a".
  return NormalizePath(JoinPath(base.empty() ? std::string_view("/") : base, path));
}

int CurrentDirectory(std::string& out) {
  std::vector<char> buf(256);
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      out = buf.data();
      return 0;
    }
    // Only ERANGE means the buffer was too small. Doubling stops once a buffer of more than 1 MiB
    // has failed.
    if (errno != ERANGE || buf.size() > (1u << 20)) return errno;
    buf.resize(buf.size() * 2);
  }
}

int AbsolutePath(std::string_view path, std::string& out) {
  if (IsAbsolute(path)) {
    out = NormalizePath(path);
    return 0;
  }
  std::string cwd;
  if (int err = CurrentDirectory(cwd)) return err;
  out = AbsolutePathFrom(cwd, path);
  return 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  // A path that cannot be reached, for example for lack of search permission, also counts as
  // absent.
  return stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }
bool IsWritable(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

int ExecutablePath(std::string& out) {
  std::vector<char> buf(512);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return errno;
    // readlink cuts a long target without an error and adds no terminating zero, so a full buffer
    // may hold only part of it. Only a length below the size is accepted.
    if (static_cast<size_t>(n) < buf.size()) {
      out.assign(buf.data(), static_cast<size_t>(n));
      return 0;
    }
    if (buf.size() > (1u << 20)) return ENAMETOOLONG;
    buf.resize(buf.size() * 2);
  }
}

std::string ConfigDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, as if the variable were not set.
  if (xdg && IsAbsolute(xdg)) return xdg;
  std::string home = HomeDirectory();
  if (home.empty()) return {};
  return JoinPath(home, ".config");
}

}  // namespace moldar::sys
