// The key types whose bytes read as characters or decimal digits.
#include <algorithm>

#include "views/field_format.h"
#include "views/field_format_internal.h"

namespace moldar::views::detail {

std::string FormatLString(std::span<const uint8_t> field, std::span<const uint8_t> rest) {
  std::string text;
  // A field of length 0 at the very end of the buffer leaves no count byte to read.
  if (!rest.empty()) {
    // The count may run past the field, never past the buffer.
    const size_t count = std::min<size_t>(rest[0], rest.size() - 1);
    text.assign(rest.begin() + 1, rest.begin() + 1 + static_cast<std::ptrdiff_t>(count));
  }
  // Padded to the field's size with the count byte included: a count of 2 in a 6-byte field gives
  // 2 characters and 4 spaces.
  return PadTo(std::move(text), field.size());
}

std::string FormatZString(std::span<const uint8_t> field, std::span<const uint8_t> rest) {
  // Up to the first NUL, at most 255 characters, ending at the buffer's end.
  const size_t limit = std::min(rest.size(), kMaxFieldText);
  // Without a NUL the search stops at the limit, and the text is all that lies before it.
  const auto end = std::find(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(limit), uint8_t{0});
  return PadTo(std::string(rest.begin(), end), field.size());
}

std::string FormatNumeric(std::span<const uint8_t> field) {
  std::string text(field.begin(), field.end());
  if (text.empty()) return text;
  char& last = text.back();
  bool negative = false;
  if (last >= 'A' && last <= 'I') {
    last = static_cast<char>('1' + (last - 'A'));
  } else if (last >= 'J' && last <= 'R') {
    last = static_cast<char>('1' + (last - 'J'));
    negative = true;
  } else if (last == '{') {
    last = '0';
  } else if (last == '}') {
    last = '0';
    negative = true;
  }
  // Done last, because inserting can invalidate the reference to the last character.
  if (negative) text.insert(text.begin(), '-');
  return text;
}

std::string FormatPackedDecimal(std::span<const uint8_t> field) {
  if (field.empty()) return "0";
  std::string digits;
  for (size_t i = 0; i + 1 < field.size(); ++i) {
    digits += static_cast<char>('0' + (field[i] >> 4));
    digits += static_cast<char>('0' + (field[i] & 0x0F));
  }
  // The last byte holds one digit and the sign: 12 34 5D gives "-12345".
  digits += static_cast<char>('0' + (field.back() >> 4));
  const bool negative = (field.back() & 0x0F) == 0x0D;
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string::npos ? "0" : digits.substr(first);
  // Zero never gets a sign, so 00 0D gives "0".
  if (negative && digits != "0") digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace moldar::views::detail
