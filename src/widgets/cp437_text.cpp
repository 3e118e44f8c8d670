/*
 * Works on text as single CP437 bytes, without locale or Unicode: a switch gives the capitals,
 * while number parsing and device-name filtering each walk the text once from the left. No state
 * is kept between calls.
 */
#include "cp437_text.h"

#include <limits>

namespace moldar::widgets {

uint8_t UpperCaseCp437(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  switch (c) {
    // Letters with a capital of their own.
    case 0x81:
      return 0x9A;
    case 0x82:
      return 0x90;
    case 0x84:
      return 0x8E;
    case 0x86:
      return 0x8F;
    case 0x87:
      return 0x80;
    case 0x91:
      return 0x92;
    case 0x94:
      return 0x99;
    case 0xA4:
      return 0xA5;
    // Letters without one become the plain capital.
    case 0x83:
    case 0x85:
    case 0xA0:
    case 0xA6:
      return 'A';
    case 0x88:
    case 0x89:
    case 0x8A:
      return 'E';
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0xA1:
      return 'I';
    case 0x93:
    case 0x95:
    case 0xA2:
    case 0xA7:
      return 'O';
    case 0x96:
    case 0x97:
    case 0xA3:
      return 'U';
    case 0x98:
      return 'Y';
    default:
      return c;
  }
}

std::string UpperCaseCp437(std::string_view text) {
  std::string out(text);
  // Each byte gives exactly one byte, so length and character positions stay the same.
  for (char& ch : out) ch = static_cast<char>(UpperCaseCp437(static_cast<uint8_t>(ch)));
  return out;
}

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
  // An empty text or a lone prefix fails one place past its end: "" reports position 1 and "-"
  // reports 2.
  if (i >= text.size()) return fail(i);
  // Hexadecimal numbers take the 32-bit pattern as written ($FFFFFFFF is -1).
  uint64_t value = 0;
  // The negative limit is one larger, so -2147483648 is accepted while 2147483648 fails at its
  // tenth digit.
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
    // Checking after each digit keeps the value within 32 bits before the next multiplication, so
    // the 64-bit sum cannot overflow however long the text is.
    if (value > limit) return fail(i);
  }
  if (error_pos) *error_pos = 0;
  if (hex) return static_cast<int32_t>(static_cast<uint32_t>(value));
  // Negated in 64 bits, because 2147483648 has no positive form in int32_t.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
}

std::string CleanDeviceText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Lower-case letters are removed, not raised: "Lpt1:" becomes "L1". A caller that wants them
    // kept must upper-case the text first.
    bool drop = c <= 32 || c == '"' || c == '\'' || c == '+' || c == '.' || c == '/' || (c >= 58 && c <= 63) ||
                (c >= 91 && c <= 93) || (c >= 97 && c <= 122) || c == '|' || c >= 127;
    if (!drop) out += ch;
  }
  return out;
}

}  // namespace moldar::widgets
