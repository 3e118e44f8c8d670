// Text helpers shared by the command line, the option dialogs and the
// setup file: CP437 upper-casing and the text-to-number rule.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moldar::widgets {

// Upper-cases one CP437 byte: a-z to A-Z; accented letters with a capital
// form take it, the others become the plain capital (0x83 -> 'A', ...).
uint8_t UpperCaseCp437(uint8_t c);
std::string UpperCaseCp437(std::string_view text);

// A signed 32-bit number written in decimal, or in hexadecimal after a
// leading '$'. Nothing (no value) when the text is not such a number or does
// not fit. `error_pos` receives 0 on success, else the 1-based position of
// the offending character.
std::optional<int32_t> TextToNumber(std::string_view text, uint16_t* error_pos = nullptr);

// Removes the characters that may not stand in a default extension or an
// output device name (controls and space, " ' + . / : ; < = > ? [ \ ] |,
// lower-case letters, and codes 127 and up); keeps everything else.
std::string CleanDeviceText(std::string_view text);

}  // namespace moldar::widgets
