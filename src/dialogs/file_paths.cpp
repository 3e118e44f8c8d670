/*
 * Turns what a user types into a full path and decides whether the dialogs accept it. ExpandPath
 * makes paths absolute, SplitPath cuts them, and CompleteFileName combines both to fill missing
 * parts from the wildcard. The checks go to the disk just to ask whether a directory exists. Text
 * that starts with "pg:" and is longer than that prefix bypasses the path rules.
 */
#include "dialogs/file_paths.h"

#include "platform/sys/path.h"

namespace moldar::dialogs {
namespace {

constexpr std::string_view kForbiddenNameChars = ";,=+<>|\"[] ";

bool HasForbidden(std::string_view text) { return text.find_first_of(kForbiddenNameChars) != std::string_view::npos; }

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string WithoutWildcards(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '?' && c != '*') out += c;
  return out;
}

}  // namespace

PathParts SplitPath(std::string_view path) {
  PathParts parts;
  const size_t slash = path.rfind('/');
  std::string_view rest = path;
  if (slash != std::string_view::npos) {
    parts.directory = std::string(path.substr(0, slash + 1));
    rest = path.substr(slash + 1);
  }
  // A leading dot belongs to the name: ".profile" is a (hidden) name.
  const size_t dot = rest.find('.', 1);
  if (dot == std::string_view::npos) {
    parts.name = std::string(rest);
  } else {
    // The cut is at the first dot, not the last: "a.tar.gz" gives the name "a" and the extension
    // ".tar.gz".
    parts.name = std::string(rest.substr(0, dot));
    parts.extension = std::string(rest.substr(dot));
  }
  return parts;
}

std::string ExpandPath(std::string_view path, std::string_view base) {
  const std::string expanded = sys::ExpandHome(path);
  // Noted before the path is made absolute, so that the slash can be put back: with base "/data/",
  // "old/" gives "/data/old/". The root already ends in one and gets no second.
  const bool trailing = expanded.empty() || expanded.back() == '/';
  std::string full = sys::AbsolutePathFrom(base, expanded);
  if (trailing && full != "/") full += '/';
  return full;
}

std::string ExpandPath(std::string_view path) { return ExpandPath(path, CurrentDirectoryPath()); }

std::string CurrentDirectoryPath() {
  std::string cwd;
  if (sys::CurrentDirectory(cwd) != 0 || !sys::IsAbsolute(cwd)) return "/";
  if (cwd.back() != '/') cwd += '/';
  return cwd;
}

bool IsWild(std::string_view text) { return text.find_first_of("?*") != std::string_view::npos; }

bool IsDirectoryPath(std::string_view path) {
  if (path.empty() || path.back() == '/') return false;
  return sys::IsDirectory(std::string(path));
}

bool PathValid(std::string_view path) {
  std::string full = ExpandPath(path);
  // The length is taken with a trailing '/' still on, so that byte counts toward the limit.
  if (full.size() > kMaxPathLength) return false;
  if (full == "/") return true;
  if (full.back() == '/') full.pop_back();
  return sys::IsDirectory(full);
}

bool IsServerFileName(std::string_view text) { return text.size() > 3 && text.substr(0, 3) == "pg:"; }

bool ValidFileName(std::string_view path) {
  // These two checks come first, so a server name is bound by them as well.
  if (path.size() > kMaxPathLength || path.find('\0') != std::string_view::npos) return false;
  if (IsServerFileName(path)) return true;  // any characters: the server's name, not a path
  const PathParts parts = SplitPath(path);
  if (!parts.directory.empty() && !PathValid(parts.directory)) return false;
  return !HasForbidden(parts.name) && !HasForbidden(parts.directory);
}

std::string CompleteFileName(std::string_view text, std::string_view current_directory, std::string_view wildcard) {
  const std::string_view typed = TrimSpaces(text);
  if (IsServerFileName(typed)) return std::string(typed);  // no directory, no extension
  const std::string full = ExpandPath(typed, current_directory);
  const PathParts parts = SplitPath(full);
  if ((!parts.name.empty() && !parts.extension.empty()) || IsDirectoryPath(full)) return full;

  const PathParts pattern = SplitPath(wildcard);
  if (parts.name.empty() && parts.extension.empty()) return parts.directory + pattern.name + pattern.extension;
  if (parts.name.empty()) return parts.directory + pattern.name + parts.extension;
  if (IsWild(parts.name)) return parts.directory + parts.name + pattern.extension;
  // The wildcard "*.*" has the extension ".*", which shrinks to "." and is then cleared, so
  // "orders" gets no extension.
  std::string extension = WithoutWildcards(pattern.extension);
  if (extension == ".") extension.clear();
  return parts.directory + parts.name + extension;
}

// The unsigned casts keep bytes from 0x80 up: as negative signed chars they would compare below
// the space and be trimmed off UTF-8 text.
std::string TrimOwnerName(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return std::string(text);
}

}  // namespace moldar::dialogs
