#include "dialogs/file_paths.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/sys/path.h"

namespace moldar::dialogs {
namespace {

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

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// `name` + `extension` in `directory` as it is on disk: the file with that
// name exactly when there is one, else the first (in byte order) whose name
// is `name` and whose extension is `extension` without regard to case, as
// the lists match a pattern; else the text as it was made.
std::string ExistingCase(const std::string& directory, const std::string& name, const std::string& extension) {
  const std::string made = name + extension;
  std::error_code ec;
  if (std::filesystem::exists(directory + made, ec)) return made;
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(directory.empty() ? "." : directory, ec)) {
    const std::string real = entry.path().filename().string();
    if (real.size() != made.size() || real.compare(0, name.size(), name) != 0) continue;
    if (!SameIgnoringCase(std::string_view(real).substr(name.size()), extension)) continue;
    if (found.empty() || real < found) found = real;
  }
  return found.empty() ? made : found;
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
    parts.name = std::string(rest.substr(0, dot));
    parts.extension = std::string(rest.substr(dot));
  }
  return parts;
}

std::string ExpandPath(std::string_view path, std::string_view base) {
  const std::string expanded = sys::ExpandHome(path);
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
  if (full.size() > kMaxPathLength) return false;
  if (full == "/") return true;
  if (full.back() == '/') full.pop_back();
  return sys::IsDirectory(full);
}

bool IsServerFileName(std::string_view text) { return text.size() > 3 && text.substr(0, 3) == "pg:"; }

bool ValidFileName(std::string_view path) {
  if (path.size() > kMaxPathLength || path.find('\0') != std::string_view::npos) return false;
  if (IsServerFileName(path)) return true;  // any characters: the server's name, not a path
  const PathParts parts = SplitPath(path);
  // Linux takes any byte in a name but '/' (which separates) and NUL.
  return parts.directory.empty() || PathValid(parts.directory);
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
  std::string extension = WithoutWildcards(pattern.extension);
  if (extension == ".") extension.clear();
  if (extension.empty()) return parts.directory + parts.name;
  // The extension comes from the pattern, which the lists match without
  // regard to case: the name of the file listed is the one meant.
  return parts.directory + ExistingCase(parts.directory, parts.name, extension);
}

std::string TrimOwnerName(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return std::string(text);
}

}  // namespace moldar::dialogs
