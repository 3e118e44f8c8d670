// File-name wildcards as the directory lists use them.
#pragma once

#include <string_view>

namespace moldar::sys {

// Whether `name` matches `pattern`: '*' stands for any run of characters,
// '?' for one character (a whole UTF-8 character, not a byte); letters
// compare without regard to ASCII case, so "*.DAT" finds "data.dat". As the
// DOS did, a pattern ending in ".*" also matches names without a dot ("*.*"
// matches every name, "DATA.*" matches "DATA"), and one ending in a single
// "." matches the names without a dot that the rest matches ("*." finds
// "README").
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Whether the text holds '*' or '?'.
bool HasWildcards(std::string_view text);

}  // namespace moldar::sys
