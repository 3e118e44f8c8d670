// Helpers shared by the field formatting sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace moldar::views::detail {

// Spaces in front of `text` up to `width` characters; never cuts.
std::string RightAlign(std::string text, size_t width);
// Spaces after `text` up to `width` characters; never cuts.
std::string PadTo(std::string text, size_t width);
// `value` in decimal, right-aligned in `width`.
std::string DecimalRightAligned(int64_t value, size_t width);

// The texts of the types whose bytes read as characters or digits. `field`
// is the field's own bytes; `rest` the buffer's bytes from the field's start
// on (it begins with `field`), for the types that may read past the field.
std::string FormatLString(std::span<const uint8_t> field, std::span<const uint8_t> rest);
std::string FormatZString(std::span<const uint8_t> field, std::span<const uint8_t> rest);
std::string FormatNumeric(std::span<const uint8_t> field);
std::string FormatPackedDecimal(std::span<const uint8_t> field);

}  // namespace moldar::views::detail
