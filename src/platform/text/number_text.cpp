/*
 * Parses in one left-to-right pass: an optional '$' or sign picks the base and the largest
 * magnitude allowed, then each digit joins a 64-bit value that is checked against that limit.
 */
#include "platform/text/number_text.h"

#include <limits>

namespace moldar::text {

std::optional<int32_t> TextToNumber(std::string_view text, uint16_t* error_pos) {
  auto fail = [&](size_t pos) -> std::optional<int32_t> {
    if (error_pos) *error_pos = static_cast<uint16_t>(pos + 1);
    return std::nullopt;
  };
  size_t i = 0;
  bool hex = false;
  bool negative = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // Empty text fails at position 1, a lone "-" or "$" at position 2, just past its end.
  if (i >= text.size()) return fail(i);
  // Hexadecimal numbers take the 32-bit pattern as written ($FFFFFFFF is -1).
  uint64_t value = 0;
  const uint64_t limit =
      hex ? 0xFFFFFFFFull : (negative ? uint64_t{1} << 31 : uint64_t{std::numeric_limits<int32_t>::max()});
  for (; i < text.size(); ++i) {
    char c = text[i];
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return fail(i);
    value = value * (hex ? 16 : 10) + digit;
    // Checking after each digit keeps the 64-bit value from overflowing; "2147483648" fails at
    // position 10.
    if (value > limit) return fail(i);
  }
  if (error_pos) *error_pos = 0;
  if (hex) return static_cast<int32_t>(static_cast<uint32_t>(value));
  // Negated in 64 bits because 2147483648, the magnitude of the lowest number, does not fit
  // int32_t.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

}  // namespace moldar::text
