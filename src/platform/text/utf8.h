// UTF-8, the encoding every text leaves the program in.
#pragma once

#include <string>

namespace moldar::text {

// Appends the UTF-8 form of one code point; a value beyond Unicode gives
// the replacement character.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace moldar::text
