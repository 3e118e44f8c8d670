// POSIX paths: '/' separates, a path is absolute when it starts with '/',
// "~/" is the home directory, names keep their case. Functions that ask the
// system return 0 or an errno value; the lexical ones never touch the disk.
#pragma once

#include <string>
#include <string_view>

namespace moldar::sys {

bool IsAbsolute(std::string_view path);

// The home directory: $HOME, else the password entry's; "" when unknown.
std::string HomeDirectory();

// "~" and "~/rest" become the home directory (and rest); "~user/rest" that
// user's home. Anything else, and a "~user" with no such user, is returned
// as it is.
std::string ExpandHome(std::string_view path);

// dir + '/' + name without doubling the '/'; an absolute or empty name
// gives name, an empty dir gives name.
std::string JoinPath(std::string_view dir, std::string_view name);

// The text after the last '/' (all of it when there is none).
std::string NamePart(std::string_view path);
// The text up to and including the last '/' ("" when there is none).
std::string DirectoryPart(std::string_view path);

// "." and empty components removed and ".." taking away the component
// before it, by the text alone: "/a/./b/../c/" -> "/a/c". ".." at the root
// stays at the root; a relative path keeps its leading ".."; an empty
// result is "." (or "/"). A trailing '/' is dropped.
std::string NormalizePath(std::string_view path);

// `path` made absolute against `base` (an absolute directory) and normalized.
std::string AbsolutePathFrom(std::string_view base, std::string_view path);

// The current working directory.
int CurrentDirectory(std::string& out);

// `path` made absolute against the current directory and normalized
// lexically (symbolic links are not resolved; "~" is not expanded: see
// ExpandHome).
int AbsolutePath(std::string_view path, std::string& out);

// Following symbolic links.
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
// Whether this process may read / write it (access(2)).
bool IsReadable(const std::string& path);
bool IsWritable(const std::string& path);

// The running program's own file (/proc/self/exe).
int ExecutablePath(std::string& out);

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; "" when
// there is no home directory either.
std::string ConfigDirectory();

}  // namespace moldar::sys
