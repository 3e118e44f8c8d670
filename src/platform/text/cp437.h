// Code page 437 text: the system's own texts are CP437 bytes. Their glyphs in
// Unicode, and the upper-casing and cleaning rules the settings use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace moldar::text {

// The glyph of a CP437 byte; 0x00 is a blank, 0x01.. the control glyphs ☺☻♥…
char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte of a code point, or -1 when it has none. A few look-alike
// characters (Greek beta for the sharp s, the ohm sign, ...) map to the byte
// whose glyph they resemble.
int UnicodeToCp437(char32_t cp);
// A CP437 byte string as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

// Upper-cases one CP437 byte: a-z to A-Z; accented letters with a capital
// form take it, the others become the plain capital (0x83 -> 'A', ...).
uint8_t UpperCaseCp437(uint8_t c);
std::string UpperCaseCp437(std::string_view text);

// Removes the characters that may not stand in a default extension or an
// output device name (controls and space, " ' + . / : ; < = > ? [ \ ] |,
// lower-case letters, and codes 127 and up); keeps everything else.
std::string CleanDeviceText(std::string_view text);

}  // namespace moldar::text
