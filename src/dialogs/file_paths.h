// The path helpers of the file dialogs, on POSIX paths: '/' separates, a
// path is absolute when it starts with '/', "~/" is the home directory,
// names keep their case. A directory path "ends in '/'"; the name part of a
// path is what follows the last '/'.
//
// None of them changes the process's current directory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace moldar::dialogs {

// The longest path the dialogs hand on: the record manager's key buffer,
// which carries the name on Open and Create.
inline constexpr size_t kMaxPathLength = 255;

// A path cut into its directory part (up to and including the last '/'),
// its name (up to the first dot of the rest that is not its first
// character, so that ".profile" is a name) and its extension (the rest
// from that dot, the dot included).
struct PathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
PathParts SplitPath(std::string_view path);

// `path` made a full path: "~" expanded, a relative path taken against
// `base` (a full directory path ending in '/'), "." and ".." resolved,
// doubled '/' removed. A trailing '/' is kept (an empty relative path gives
// `base` itself), so "dir/" still reads as a directory with no name.
std::string ExpandPath(std::string_view path, std::string_view base);
// The same against the process's current directory.
std::string ExpandPath(std::string_view path);

// The process's current directory ending in '/'; "/" when it cannot be
// read.
std::string CurrentDirectoryPath();

// Whether the text holds '?' or '*'.
bool IsWild(std::string_view text);
// Whether the path names an existing directory (following links). A path
// that ends in '/' (the root too) is a directory part with no name and does
// not count: completion gives it the wildcard.
bool IsDirectoryPath(std::string_view path);
// A directory the dialogs may move to: its full path is at most
// kMaxPathLength bytes and it is an existing directory ("/" always is).
bool PathValid(std::string_view path);
// A name the dialogs accept: at most kMaxPathLength bytes; its directory
// part, when there is one, PathValid; and neither the directory part nor
// the name holds ; , = + < > | " [ ] or a space. The extension is not
// examined.
bool ValidFileName(std::string_view path);

// A record file kept on a database server ("pg:NAME"): taken as typed.
bool IsServerFileName(std::string_view text);

// The completed full path of what the user typed, the GetFileName rule:
// the text trimmed of spaces and expanded against `current_directory`;
// when it has both a name and an extension, or names an existing
// directory, it stands; otherwise the missing parts come from `wildcard`
// (a bare name takes the wildcard's extension with '?' and '*' removed;
// an extension that reduces to a lone dot is left off, since on POSIX
// "NAME." and "NAME" are different files). Never cut.
std::string CompleteFileName(std::string_view text, std::string_view current_directory, std::string_view wildcard);

// Leading and trailing blanks and control characters (every byte up to the
// space) removed: the owner name as typed.
std::string TrimOwnerName(std::string_view text);

}  // namespace moldar::dialogs
