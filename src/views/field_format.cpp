// FormatKeyField: the dispatch by key type and the binary number types.
#include "views/field_format.h"

#include <bit>
#include <cstring>

#include "views/field_format_internal.h"
#include "views/mbf.h"

namespace moldar::views {
namespace detail {

std::string RightAlign(std::string text, size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string PadTo(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string DecimalRightAligned(int64_t value, size_t width) { return RightAlign(std::to_string(value), width); }

}  // namespace detail

namespace {

using detail::DecimalRightAligned;
using detail::PadTo;
using detail::RightAlign;

constexpr uint16_t kFlagBinary = 0x0004;
constexpr uint16_t kFlagExtendedType = 0x0100;
constexpr char kError[] = "ERROR";

// Runs from the last byte down, so 34 12 gives 0x1234. An empty span gives 0, and of more than
// eight bytes only the first eight count, the higher ones being shifted out.
uint64_t ReadLittleEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

std::string FormatInteger(std::span<const uint8_t> f) {
  const uint64_t raw = ReadLittleEndian(f);
  switch (f.size()) {
    case 2:
      // Narrowing to the field's own width brings the sign back: FF FF reads as 65535 and becomes
      // -1, shown as "   -1".
      return DecimalRightAligned(static_cast<int16_t>(raw), 5);
    case 4:
      return DecimalRightAligned(static_cast<int32_t>(raw), 5);
    default:
      return kError;
  }
}

std::string FormatUnsignedBinary(std::span<const uint8_t> f) {
  switch (f.size()) {
    case 1:
    case 2:
    case 4:
      // Four bytes at most fit a signed 64-bit value, so nothing turns negative: FF FF FF FF gives
      // 4294967295.
      return DecimalRightAligned(static_cast<int64_t>(ReadLittleEndian(f)), 5);
    default:
      return kError;
  }
}

std::string FormatFloat(std::span<const uint8_t> f) {
  const uint64_t raw = ReadLittleEndian(f);
  switch (f.size()) {
    case 4:
      // Fifteen decimals in a width of at least 5, so 0.5 gives "0.500000000000000". The raw value
      // is cut to 32 bits first because bit_cast needs equal sizes.
      return FormatFixedPoint(std::bit_cast<float>(static_cast<uint32_t>(raw)), 15, 5);
    case 8:
      return FormatFixedPoint(std::bit_cast<double>(raw), 15, 5);
    default:
      return kError;
  }
}

std::string FormatBFloat(std::span<const uint8_t> f) {
  switch (f.size()) {
    case 4:
      // Here it is 5 decimals in a width of 15, the reverse of FormatFloat: 0.5 gives "0.50000"
      // behind eight spaces. The error text is padded to the same 15.
      return FormatFixedPoint(MbfSingleToIeee(f.first<4>()), 5, 15);
    case 8:
      return FormatFixedPoint(MbfDoubleToIeee(f.first<8>()), 5, 15);
    default:
      return PadTo(kError, 15);
  }
}

std::string FormatLogical(std::span<const uint8_t> f) {
  if (f.size() != 1 && f.size() != 2) return kError;
  // Any nonzero byte makes it true. The space after TRUE gives both words the same length.
  return ReadLittleEndian(f) != 0 ? "TRUE " : "FALSE";
}

// Spaces become '0', as dates and times show their numbers.
std::string ZeroFilled(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '0';
  }
  return text;
}

// b0 day, b1 month, b2–b3 year.
std::string FormatDate(std::span<const uint8_t, 4> b) {
  const unsigned year = b[2] | (unsigned{b[3]} << 8);
  std::string text = RightAlign(std::to_string(b[0]), 2) + "/" + RightAlign(std::to_string(b[1]), 2) + "/";
  // Years above 100 take four digits and a longer one loses its end; smaller ones take at least
  // two. Bytes 05 03 E8 07 give "05/03/2024", and a year of 7 gives "07".
  if (year > 100) {
    text += RightAlign(std::to_string(year), 4).substr(0, 4);
  } else {
    text += RightAlign(std::to_string(year), 2);
  }
  return ZeroFilled(std::move(text));
}

// b0 hundredths, b1 seconds, b2 minutes, b3 hours.
std::string FormatTime(std::span<const uint8_t, 4> b) {
  // Cuts to two characters, so a value of 123 shows as "12". The hours below are aligned without
  // this cut.
  auto two = [](uint8_t v) { return RightAlign(std::to_string(v), 2).substr(0, 2); };
  std::string text = RightAlign(std::to_string(b[3]), 2) + ":" + two(b[2]) + ":" + two(b[1]) + ":" + two(b[0]);
  return ZeroFilled(std::move(text));
}

bool Inside(std::span<const uint8_t> buffer, size_t offset, size_t length) {
  // Subtracting instead of adding offset and length avoids a sum that wraps around. The first test
  // has to come first, or the subtraction itself could wrap.
  return offset <= buffer.size() && length <= buffer.size() - offset;
}

std::string FormatField(uint8_t key_type, std::span<const uint8_t> buffer, size_t offset, size_t length) {
  // Tested before the bounds, so these codes give an empty text even for a field outside the
  // buffer.
  if (key_type == 12 || key_type == 13 || key_type > kFieldAutoIncrement) return {};
  if (!Inside(buffer, offset, length)) {
    return key_type == kFieldBFloat ? PadTo(kError, 15) : std::string(kError);
  }
  const std::span<const uint8_t> field = buffer.subspan(offset, length);
  // Reaches from the field's start to the end of the buffer, for the types that may read past
  // their field.
  const std::span<const uint8_t> rest = buffer.subspan(offset);
  switch (key_type) {
    case kFieldString:
      return std::string(field.begin(), field.end());
    case kFieldInteger:
    case kFieldAutoIncrement:
      return FormatInteger(field);
    case kFieldFloat:
      return FormatFloat(field);
    case kFieldDate:
    case kFieldTime:
      // Always 4 bytes: a shorter field takes the bytes that follow it.
      if (rest.size() < 4) return kError;
      return key_type == kFieldDate ? FormatDate(rest.first<4>()) : FormatTime(rest.first<4>());
    case kFieldDecimal:
    case kFieldMoney:
      // A field of n bytes holds 2n - 1 digits and perhaps a sign, so 2n characters always
      // suffice: 3 bytes give at most "-" and 5 digits.
      return PadTo(detail::FormatPackedDecimal(field), 2 * length);
    case kFieldLogical:
      return FormatLogical(field);
    case kFieldNumeric:
      return detail::FormatNumeric(field);
    case kFieldBFloat:
      return FormatBFloat(field);
    case kFieldLString:
      return detail::FormatLString(field, rest);
    case kFieldZString:
      return detail::FormatZString(field, rest);
    case kFieldUnsignedBinary:
      return FormatUnsignedBinary(field);
    default:
      return {};
  }
}

}  // namespace

uint8_t KeyFieldType(uint16_t key_flags, uint8_t key_type) {
  if (key_flags & kFlagExtendedType) return key_type;
  return (key_flags & kFlagBinary) ? kFieldUnsignedBinary : kFieldString;
}

std::string FormatKeyField(uint8_t key_type, std::span<const uint8_t> buffer, size_t offset, size_t length) {
  std::string text = FormatField(key_type, buffer, offset, length);
  // The one place where the limit is applied to all types, for example to a String field longer
  // than 255 bytes.
  if (text.size() > kMaxFieldText) text.resize(kMaxFieldText);
  return text;
}

}  // namespace moldar::views
