// The name part of a file name as window titles show it.
#pragma once

#include <string>
#include <string_view>

namespace moldar::views {

inline constexpr size_t kMaxTitleNameChars = 64;

// The characters after the last '/' (all of them when there is none), at
// most the first 64. File names are UTF-8: a character is a code point, and
// a name is never cut inside one.
std::string TitleNamePart(std::string_view file_name);

}  // namespace moldar::views
