// Code page 437 and Unicode: the system's own texts are CP437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moldar::term {

// The glyph of a CP437 byte; 0x00 is a blank, 0x01.. the control glyphs ☺☻♥…
char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte of a code point, or -1 when it has none.
int UnicodeToCp437(char32_t cp);
// A CP437 byte string as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace moldar::term
