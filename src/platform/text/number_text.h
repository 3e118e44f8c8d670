// The text-to-number rule of the command line, the option dialogs and the
// setup file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace moldar::text {

// A signed 32-bit number written in decimal, or in hexadecimal after a
// leading '$'. Nothing (no value) when the text is not such a number or does
// not fit. `error_pos` receives 0 on success, else the 1-based position of
// the offending character.
std::optional<int32_t> TextToNumber(std::string_view text, uint16_t* error_pos = nullptr);

}  // namespace moldar::text
