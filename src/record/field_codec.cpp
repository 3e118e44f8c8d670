/*
 * Converts the raw bytes of a record field to a typed value and back, as its LayoutField directs.
 * DecodeField interprets the bytes, encodes the result again and keeps it only if the same bytes
 * come out; otherwise it hands over a \# form, the hex of the field. EncodeField accepts that form
 * whatever the type, so what was read can be written back unchanged. The work by type sits in
 * DecodeTyped and EncodeTyped, which must therefore change together. No state is shared; failures
 * to encode come back as false with a message.
 */
#include "record/field_codec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "record/file_layout.h"

namespace moldar::record {
namespace {

// BytesToText doubles each backslash it meets, so ordinary field text cannot start with this
// prefix and be taken for hex: the bytes of \#41 are shown as \\#41.
constexpr std::string_view kHexPrefix = "\\#";
constexpr char kHexDigits[] = "0123456789abcdef";

// One UTF-8 character from text[*i]; false on a malformed sequence.
bool NextCodePoint(std::string_view text, size_t* i, char32_t* cp) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(*i);
  size_t extra = 0;
  char32_t value = 0;
  if (b0 < 0x80) {
    value = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    value = b0 & 0x1Fu;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    value = b0 & 0x0Fu;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    value = b0 & 0x07u;
  } else {
    return false;
  }
  if (*i + extra >= text.size()) return false;
  for (size_t k = 1; k <= extra; ++k) {
    const uint8_t b = byte(*i + k);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3Fu);
  }
  *i += extra + 1;
  *cp = value;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

bool ParseHex(std::string_view text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

FieldValue HexForm(std::span<const uint8_t> bytes) { return FieldValue::Text(std::string(kHexPrefix) + Hex(bytes)); }

FieldValue NumberValue(std::string text) {
  FieldValue v;
  v.kind = FieldValue::Kind::kNumber;
  v.text = std::move(text);
  return v;
}

// Least significant byte first: walking from the end, 34 12 becomes 0x12, then 0x12 << 8 | 0x34 =
// 0x1234. The result does not depend on the byte order of the machine.
uint64_t LoadUnsigned(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | bytes[i];
  return v;
}

void StoreUnsigned(uint64_t v, std::span<uint8_t> out) {
  for (uint8_t& b : out) {
    b = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

bool IntegerLength(size_t n) { return n == 1 || n == 2 || n == 4 || n == 8; }

bool IsTextType(uint8_t type) { return type == RM_TYPE_STRING || type == RM_TYPE_ZSTRING || type == RM_TYPE_LSTRING; }

// A number text that JSON readers take as a real number, not an integer
// (which would lose the sign of -0).
std::string AsReal(std::string text) {
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Tries ever more digits until the text reads back as the same float: 0.1f stops at one digit as
// 0.1, although its exact value is longer. Nine significant digits identify any finite float, so
// the loop has a faithful text by then at the latest.
std::string ShortestFloat(float f) {
  char buffer[40];
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(buffer, sizeof buffer, "%.*g", p, static_cast<double>(f));
    if (std::strtof(buffer, nullptr) == f) break;
  }
  return AsReal(buffer);
}

std::string ShortestDouble(double d) {
  char buffer[40];
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buffer, sizeof buffer, "%.*g", p, d);
    if (std::strtod(buffer, nullptr) == d) break;
  }
  return AsReal(buffer);
}

// A decimal number's parts: sign, digits before and after the point.
struct DecimalText {
  bool negative = false;
  std::string whole;
  std::string fraction;
};

// Keeps the digits as text, so no binary rounding can touch an amount. A sign, one point and
// digits are allowed, with at least one digit: .5 and 5. pass, a lone - or an exponent does not.
bool ParseDecimalText(std::string_view text, DecimalText* out) {
  *out = DecimalText{};
  size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out->negative = text[i++] == '-';
  bool point = false;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      (point ? out->fraction : out->whole).push_back(c);
      any = true;
    } else {
      return false;
    }
  }
  return any;
}

// The digits of a decimal value scaled to `decimals` places, at most
// `room` of them, leading zeros added.
bool ScaledDigits(const DecimalText& d, uint8_t decimals, size_t room, std::string* digits, std::string* error) {
  // Zeros past the last allowed place are dropped, since they change nothing; another digit there
  // is an error, never rounded. With 2 decimals and room for 5, 12.500 gives 50 and 12, joined to
  // 1250 and padded to 01250; 12.505 is refused.
  std::string fraction = d.fraction;
  while (fraction.size() > decimals && fraction.back() == '0') fraction.pop_back();
  if (fraction.size() > decimals) {
    *error = "more than " + std::to_string(decimals) + " decimals";
    return false;
  }
  fraction.append(decimals - fraction.size(), '0');
  std::string whole = d.whole;
  const size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "" : whole.substr(first);
  std::string all = whole + fraction;
  if (all.size() > room) {
    *error = "more digits than the field holds (" + std::to_string(room) + ")";
    return false;
  }
  *digits = std::string(room - all.size(), '0') + all;
  return true;
}

std::string WithPoint(std::string digits, uint8_t decimals, bool negative) {
  // At least one digit has to stand before the point: 5 with 2 decimals grows to 005 and prints as
  // 0.05, while 01250 loses its leading zero and prints as 12.50.
  if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  const size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  std::string text = negative ? "-" : "";
  text += whole;
  if (decimals > 0) text += "." + digits.substr(digits.size() - decimals);
  return text;
}

// The last byte is the exponent, the top bit of the byte before it the sign, and the rest the
// mantissa below an implied leading 1. For 00 00 00 81 the exponent is 129 and the mantissa 0, so
// 2^23 is scaled by 2^(129 - 129 - 23), giving 1. Exponent 0 means zero whatever the other bytes
// hold. The caller must have made sure of 4 or 8 bytes.
double MbfToDouble(std::span<const uint8_t> b) {
  const size_t n = b.size();
  const int exponent = b[n - 1];
  if (exponent == 0) return 0.0;
  const bool negative = (b[n - 2] & 0x80) != 0;
  const int bits = n == 4 ? 23 : 55;
  uint64_t mantissa = b[n - 2] & 0x7Fu;
  for (size_t i = n - 2; i-- > 0;) mantissa = mantissa << 8 | b[i];
  const double value = std::ldexp(static_cast<double>((uint64_t{1} << bits) | mantissa), exponent - 129 - bits);
  return negative ? -value : value;
}

bool DoubleToMbf(double d, std::span<uint8_t> out, std::string* error) {
  std::fill(out.begin(), out.end(), uint8_t{0});
  if (!std::isfinite(d)) {
    *error = "not a finite number";
    return false;
  }
  if (d == 0) return true;
  const size_t n = out.size();
  const int bits = n == 4 ? 23 : 55;
  int e = 0;
  const double f = std::frexp(std::fabs(d), &e);  // |d| = f * 2^e, f in [0.5, 1)
  // Scales the fraction to a whole number whose top bit is the implied 1: for 1.0, f is 0.5 and e
  // is 1, so a 4-byte field gets 2^23 and exponent byte 129.
  uint64_t whole = static_cast<uint64_t>(std::llround(std::ldexp(f, bits + 1)));
  // Rounding can carry into one bit more, as for a value just under a power of two; halving and
  // raising the exponent keeps the number the same.
  if (whole >> (bits + 1) != 0) {
    whole >>= 1;
    ++e;
  }
  const int exponent = e + 128;
  // Exponent byte 0 is kept for zero, so 1 is the smallest usable one.
  if (exponent < 1 || exponent > 255) {
    *error = "out of the range of the type";
    return false;
  }
  const uint64_t mantissa = whole & ((uint64_t{1} << bits) - 1);
  for (size_t i = 0; i + 1 < n; ++i) out[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  if (d < 0) out[n - 2] |= 0x80;
  out[n - 1] = static_cast<uint8_t>(exponent);
  return true;
}

// The value of the bytes, exact or not; the caller checks.
FieldValue DecodeTyped(const LayoutField& field, std::span<const uint8_t> b) {
  // A break from the switch lands on the hex form at the end: that is the way out for a length,
  // sign or value the type cannot show. Inside the digit loops a break would leave only the loop,
  // hence the direct returns there.
  const size_t n = b.size();
  switch (field.type) {
    case RM_TYPE_STRING: {
      size_t end = n;
      while (end > 0 && b[end - 1] == ' ') --end;
      return FieldValue::Text(BytesToText(b.first(end)));
    }
    case RM_TYPE_ZSTRING: {
      const size_t end = static_cast<size_t>(std::find(b.begin(), b.end(), uint8_t{0}) - b.begin());
      return FieldValue::Text(BytesToText(b.first(end)));
    }
    case RM_TYPE_LSTRING: {
      if (n == 0 || b[0] > n - 1) break;
      return FieldValue::Text(BytesToText(b.subspan(1, b[0])));
    }
    case RM_TYPE_INTEGER:
    case RM_TYPE_AUTO_INCREMENT: {
      if (!IntegerLength(n)) break;
      uint64_t u = LoadUnsigned(b);
      // Copies the sign bit into the upper bytes: a single FF has its top bit set and becomes 64
      // one bits, which is -1. An 8-byte value fills the word already, and a shift by 64 would be
      // undefined.
      if (n < 8 && (u >> (8 * n - 1)) != 0) u |= ~uint64_t{0} << (8 * n);
      FieldValue v;
      v.kind = FieldValue::Kind::kInteger;
      v.integer = static_cast<int64_t>(u);
      return v;
    }
    case RM_TYPE_UNSIGNED_BINARY: {
      if (!IntegerLength(n)) break;
      FieldValue v;
      v.kind = FieldValue::Kind::kUnsigned;
      v.unsigned_integer = LoadUnsigned(b);
      return v;
    }
    case RM_TYPE_FLOAT: {
      if (n == 4) {
        float f = 0;
        std::memcpy(&f, b.data(), 4);
        if (!std::isfinite(f)) break;
        return NumberValue(ShortestFloat(f));
      }
      if (n == 8) {
        double d = 0;
        std::memcpy(&d, b.data(), 8);
        if (!std::isfinite(d)) break;
        return NumberValue(ShortestDouble(d));
      }
      break;
    }
    case RM_TYPE_BFLOAT: {
      if (n != 4 && n != 8) break;
      return NumberValue(ShortestDouble(MbfToDouble(b)));
    }
    case RM_TYPE_DATE: {
      if (n != 4) break;
      char text[32];
      // Stored as day, month, then a two-byte year: 15, 3, 2024 reads 2024-03-15. Nothing is
      // checked against the calendar.
      std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(LoadU16(&b[2])),
                    static_cast<unsigned>(b[1]), static_cast<unsigned>(b[0]));
      return FieldValue::Text(text);
    }
    case RM_TYPE_TIME: {
      if (n != 4) break;
      char text[32];
      std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", static_cast<unsigned>(b[3]), static_cast<unsigned>(b[2]),
                    static_cast<unsigned>(b[1]), static_cast<unsigned>(b[0]));
      return FieldValue::Text(text);
    }
    case RM_TYPE_DECIMAL:
    case RM_TYPE_MONEY: {
      if (n == 0) break;
      std::string digits;
      // Two digits to a byte, high half first, and the last half byte is the sign (C plus, D
      // minus). 12 5D with 1 decimal gives the digits 125 and so -12.5.
      for (size_t i = 0; i < 2 * n - 1; ++i) {
        const int nibble = i % 2 == 0 ? b[i / 2] >> 4 : b[i / 2] & 15;
        if (nibble > 9) return HexForm(b);
        digits.push_back(static_cast<char>('0' + nibble));
      }
      const int sign = b[n - 1] & 15;
      if (sign != 0xC && sign != 0xD) break;
      // A negative zero has no number of its own.
      if (sign == 0xD && digits.find_first_not_of('0') == std::string::npos) break;
      return NumberValue(WithPoint(digits, field.decimals, sign == 0xD));
    }
    case RM_TYPE_NUMERIC: {
      if (n == 0) break;
      std::string digits;
      for (size_t i = 0; i + 1 < n; ++i) {
        if (b[i] < '0' || b[i] > '9') return HexForm(b);
        digits.push_back(static_cast<char>(b[i]));
      }
      // The last character holds both a digit and the sign: plain digits are positive, } is a
      // negative 0 and J to R are negative 1 to 9. So 12N with no decimals reads -125.
      const uint8_t last = b[n - 1];
      bool negative = false;
      if (last >= '0' && last <= '9') {
        digits.push_back(static_cast<char>(last));
      } else if (last == '}') {
        negative = true;
        digits.push_back('0');
      } else if (last >= 'J' && last <= 'R') {
        negative = true;
        digits.push_back(static_cast<char>('1' + (last - 'J')));
      } else {
        break;
      }
      if (negative && digits.find_first_not_of('0') == std::string::npos) break;
      return NumberValue(WithPoint(digits, field.decimals, negative));
    }
    case RM_TYPE_LOGICAL: {
      if (n != 1 && n != 2) break;
      const uint64_t u = LoadUnsigned(b);
      if (u > 1) break;
      FieldValue v;
      v.kind = FieldValue::Kind::kBool;
      v.boolean = u == 1;
      return v;
    }
    case kFieldBytes:
      return FieldValue::Text(Hex(b));
    default:
      break;
  }
  return HexForm(b);
}

bool ParseUnsigned(std::string_view text, uint64_t* out) {
  // The largest 64-bit value has 20 digits. strtoull would accept a minus and wrap the number
  // round, so signs are turned away below.
  if (text.empty() || text.size() > 20) return false;
  std::string s(text);
  if (s[0] == '-' || s[0] == '+' || s[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtoull(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ParseSigned(std::string_view text, int64_t* out) {
  if (text.empty() || text.size() > 21) return false;
  std::string s(text);
  if (s[0] == ' ') return false;
  errno = 0;
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool ParseDouble(std::string_view text, double* out) {
  if (text.empty() || text.size() > 400 || text[0] == ' ') return false;
  std::string s(text);
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  // Overflow shows up as infinity, so one test turns away both too large a number and the words
  // inf and nan.
  return *end == '\0' && std::isfinite(*out);
}

// The number a value carries, as text.
std::string NumberText(const FieldValue& v) {
  switch (v.kind) {
    case FieldValue::Kind::kInteger:
      return std::to_string(v.integer);
    case FieldValue::Kind::kUnsigned:
      return std::to_string(v.unsigned_integer);
    case FieldValue::Kind::kBool:
      return v.boolean ? "1" : "0";
    default:
      return v.text;
  }
}

// Three or fewer numbers separated by `separators` (in order).
bool ParseParts(std::string_view text, std::string_view separators, std::vector<uint64_t>* parts) {
  parts->clear();
  size_t start = 0;
  // Gives one number more than there are separators: "::." splits 13:05:09.50 into 13, 5, 9 and
  // 50. The last part takes all that remains, so a surplus separator ends up in it and fails as a
  // number.
  for (size_t k = 0; k <= separators.size(); ++k) {
    const size_t end = k < separators.size() ? text.find(separators[k], start) : text.size();
    if (end == std::string_view::npos) return false;
    uint64_t value = 0;
    if (!ParseUnsigned(text.substr(start, end - start), &value)) return false;
    parts->push_back(value);
    start = end + 1;
  }
  return true;
}

bool EncodeTyped(const LayoutField& field, const FieldValue& value, std::span<uint8_t> out, std::string* error) {
  const size_t n = out.size();
  const std::string text = NumberText(value);
  switch (field.type) {
    case RM_TYPE_STRING:
    case RM_TYPE_ZSTRING:
    case RM_TYPE_LSTRING: {
      std::string bytes;
      if (!TextToBytes(text, &bytes)) {
        *error = "text with a character that has no byte, or a bad escape";
        return false;
      }
      const size_t room = field.type == RM_TYPE_LSTRING ? n - 1 : n;
      if (bytes.size() > room) {
        *error = "text longer than the field (" + std::to_string(room) + " bytes)";
        return false;
      }
      // Fixes what stands behind the text: blanks for RM_TYPE_STRING, zeros for the other two.
      // DecodeField compares against exactly this, so a zero-ended field with other bytes after
      // its zero is shown as hex.
      const uint8_t pad = field.type == RM_TYPE_STRING ? ' ' : 0;
      std::fill(out.begin(), out.end(), pad);
      if (field.type == RM_TYPE_LSTRING) {
        out[0] = static_cast<uint8_t>(bytes.size());
        std::memcpy(out.data() + 1, bytes.data(), bytes.size());
      } else {
        std::memcpy(out.data(), bytes.data(), bytes.size());
      }
      return true;
    }
    case RM_TYPE_INTEGER:
    case RM_TYPE_AUTO_INCREMENT: {
      int64_t v = 0;
      if (!IntegerLength(n) || !ParseSigned(text, &v)) {
        *error = "not an integer";
        return false;
      }
      if (n < 8) {
        // The range is lopsided: for one byte the limit is 128, so -128 passes and 128 does not.
        // With 8 bytes ParseSigned has already done the check.
        const int64_t limit = int64_t{1} << (8 * n - 1);
        if (v < -limit || v >= limit) {
          *error = "out of the range of a " + std::to_string(n) + "-byte integer";
          return false;
        }
      }
      StoreUnsigned(static_cast<uint64_t>(v), out);
      return true;
    }
    case RM_TYPE_UNSIGNED_BINARY: {
      uint64_t v = 0;
      if (!IntegerLength(n) || !ParseUnsigned(text, &v)) {
        *error = "not an unsigned integer";
        return false;
      }
      if (n < 8 && v >> (8 * n) != 0) {
        *error = "out of the range of a " + std::to_string(n) + "-byte unsigned integer";
        return false;
      }
      StoreUnsigned(v, out);
      return true;
    }
    case RM_TYPE_FLOAT: {
      double d = 0;
      if ((n != 4 && n != 8) || !ParseDouble(text, &d)) {
        *error = "not a number";
        return false;
      }
      if (n == 4) {
        if (std::fabs(d) > FLT_MAX) {
          *error = "out of the range of a 4-byte float";
          return false;
        }
        // Reads the text again as a float instead of narrowing d, so it is rounded once, the same
        // way ShortestFloat checked it.
        const float f = std::strtof(text.c_str(), nullptr);
        std::memcpy(out.data(), &f, 4);
      } else {
        std::memcpy(out.data(), &d, 8);
      }
      return true;
    }
    case RM_TYPE_BFLOAT: {
      double d = 0;
      if ((n != 4 && n != 8) || !ParseDouble(text, &d)) {
        *error = "not a number";
        return false;
      }
      return DoubleToMbf(d, out, error);
    }
    case RM_TYPE_DATE: {
      std::vector<uint64_t> p;
      // The limits are those of the stored bytes, not of a calendar, so that each date DecodeTyped
      // prints can be encoded again, 0000-00-00 among them.
      if (n != 4 || !ParseParts(text, "--", &p) || p[0] > 0xFFFF || p[1] > 255 || p[2] > 255) {
        *error = "not a date (YYYY-MM-DD)";
        return false;
      }
      out[0] = static_cast<uint8_t>(p[2]);
      out[1] = static_cast<uint8_t>(p[1]);
      StoreU16(&out[2], static_cast<uint16_t>(p[0]));
      return true;
    }
    case RM_TYPE_TIME: {
      std::vector<uint64_t> p;
      if (n != 4 || !ParseParts(text, "::.", &p) || p[0] > 255 || p[1] > 255 || p[2] > 255 || p[3] > 255) {
        *error = "not a time (HH:MM:SS.hh)";
        return false;
      }
      for (size_t i = 0; i < 4; ++i) out[3 - i] = static_cast<uint8_t>(p[i]);
      return true;
    }
    case RM_TYPE_DECIMAL:
    case RM_TYPE_MONEY: {
      DecimalText d;
      std::string digits;
      if (n == 0 || !ParseDecimalText(text, &d)) {
        *error = "not a decimal number";
        return false;
      }
      if (!ScaledDigits(d, field.decimals, 2 * n - 1, &digits, error)) return false;
      // The sign joins the digits as the character 12 or 13 places after '0', so the loop packs it
      // like a digit: -12.5 with 1 decimal in 2 bytes is 125 plus D, stored as 12 5D. With 2 * n -
      // 1 digits before it, the string has exactly two characters for each byte.
      digits.push_back(d.negative ? static_cast<char>('0' + 0xD) : static_cast<char>('0' + 0xC));
      for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
      }
      return true;
    }
    case RM_TYPE_NUMERIC: {
      DecimalText d;
      std::string digits;
      if (n == 0 || !ParseDecimalText(text, &d)) {
        *error = "not a decimal number";
        return false;
      }
      if (!ScaledDigits(d, field.decimals, n, &digits, error)) return false;
      if (d.negative) {
        const char last = digits.back();
        // The reverse of the reading: -125 ends in 5, four places after 1, so the 5 becomes N and
        // 12N is stored.
        digits.back() = last == '0' ? '}' : static_cast<char>('J' + (last - '1'));
      }
      std::memcpy(out.data(), digits.data(), n);
      return true;
    }
    case RM_TYPE_LOGICAL: {
      uint64_t v = 0;
      if (value.kind == FieldValue::Kind::kBool) {
        v = value.boolean ? 1 : 0;
      } else if (text == "true" || text == "false") {
        v = text == "true" ? 1 : 0;
      } else if (!ParseUnsigned(text, &v) || v > 1) {
        *error = "not a logical value (true or false)";
        return false;
      }
      if (n != 1 && n != 2) {
        *error = "a logical field has 1 or 2 bytes";
        return false;
      }
      StoreUnsigned(v, out);
      return true;
    }
    case kFieldBytes: {
      std::string bytes;
      if (!ParseHex(text, &bytes) || bytes.size() != n) {
        *error = "not " + std::to_string(n) + " bytes in hex";
        return false;
      }
      std::memcpy(out.data(), bytes.data(), n);
      return true;
    }
    default:
      *error = "a type without values; only the \\# form is read";
      return false;
  }
}

}  // namespace

std::string FieldValue::ToText() const {
  switch (kind) {
    case Kind::kNull:
      return "";
    case Kind::kBool:
      return boolean ? "true" : "false";
    default:
      return NumberText(*this);
  }
}

std::string BytesToText(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    // Control bytes turn into \x and two digits, 09 into \x09, so the text stays printable and
    // TextToBytes can recover the byte.
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out.push_back(kHexDigits[b >> 4]);
      out.push_back(kHexDigits[b & 15]);
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      text::AppendUtf8(out, text::Cp437ToUnicode(b));
    }
  }
  return out;
}

bool TextToBytes(std::string_view text, std::string* bytes) {
  bytes->clear();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\\') {
      if (i + 1 < text.size() && text[i + 1] == '\\') {
        bytes->push_back('\\');
        i += 2;
        continue;
      }
      // The escape takes four characters, so its second digit, three places on, must still lie
      // inside the text. A backslash with anything else behind it fails, which keeps a \# form
      // from being taken as plain text.
      if (i + 3 < text.size() + 0 && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 && HexValue(text[i + 3]) >= 0) {
        bytes->push_back(static_cast<char>(HexValue(text[i + 2]) << 4 | HexValue(text[i + 3])));
        i += 4;
        continue;
      }
      return false;
    }
    char32_t cp = 0;
    if (!NextCodePoint(text, &i, &cp)) return false;
    if (cp < 0x80) {
      bytes->push_back(static_cast<char>(cp));
      continue;
    }
    // Only the glyph a byte from 80 up is shown as reads back as that byte.
    const int byte = text::UnicodeToCp437(cp);
    if (byte < 0x80 || text::Cp437ToUnicode(static_cast<uint8_t>(byte)) != cp) return false;
    bytes->push_back(static_cast<char>(byte));
  }
  return true;
}

FieldValue DecodeField(const LayoutField& field, std::span<const uint8_t> bytes) {
  // The rest bypasses type, null byte and comparison: it is plain hex without the prefix, which
  // EncodeField takes back.
  if (field.rest) return FieldValue::Text(Hex(bytes));
  // Null means that every byte equals null_value, and it is tested before the type: an integer
  // field with null byte 0 shows a stored 0 as null. An empty span is excluded because all_of
  // holds for it.
  if (field.has_null && !bytes.empty() &&
      std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == field.null_value; })) {
    return FieldValue::Null();
  }
  FieldValue value = DecodeTyped(field, bytes);
  if (value.kind == FieldValue::Kind::kText && value.text.starts_with(kHexPrefix)) return value;
  // Only a value that gives back the very same bytes will do.
  std::vector<uint8_t> again(bytes.size());
  std::string error;
  // Catches what the text drops: 41 00 42 in an RM_TYPE_ZSTRING decodes to A, which encodes to 41
  // 00 00, so the field is shown as \#410042 and its last byte is kept.
  if (!EncodeTyped(field, value, again, &error) || !std::equal(again.begin(), again.end(), bytes.begin())) {
    return HexForm(bytes);
  }
  return value;
}

bool EncodeField(const LayoutField& field, const FieldValue& value, std::span<uint8_t> out, std::string* rest,
                 std::string* error) {
  // Bytes of the rest go to *rest and leave out untouched; their number is not checked here. The
  // prefix is optional, and null stands for no bytes at all.
  if (field.rest) {
    std::string bytes;
    const std::string text = value.kind == FieldValue::Kind::kNull ? "" : value.text;
    if (value.kind != FieldValue::Kind::kNull && value.kind != FieldValue::Kind::kText) {
      *error = "not bytes in hex";
      return false;
    }
    const std::string_view hex =
        std::string_view(text).starts_with(kHexPrefix) ? std::string_view(text).substr(2) : std::string_view(text);
    if (!ParseHex(hex, &bytes)) {
      *error = "not bytes in hex";
      return false;
    }
    *rest = std::move(bytes);
    return true;
  }
  // Null is written as the fill byte DecodeField looks for. Without one, text types fall back to
  // blank text while the others refuse.
  if (value.kind == FieldValue::Kind::kNull) {
    if (field.has_null) {
      std::fill(out.begin(), out.end(), field.null_value);
      return true;
    }
    if (!IsTextType(field.type)) {
      *error = "a value is needed (the field cannot be null)";
      return false;
    }
    return EncodeTyped(field, FieldValue::Text(""), out, error);
  }
  // Raw bytes overrule the type, so even content the type cannot express is writable, but the
  // length must match the field exactly.
  if (value.kind == FieldValue::Kind::kText && std::string_view(value.text).starts_with(kHexPrefix)) {
    std::string bytes;
    if (!ParseHex(std::string_view(value.text).substr(2), &bytes) || bytes.size() != out.size()) {
      *error = "a \\# form that is not " + std::to_string(out.size()) + " bytes in hex";
      return false;
    }
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return true;
  }
  // Encodes into a copy because EncodeTyped may fail after it has written, as when DoubleToMbf
  // clears its output and then finds the number out of range; out changes only on success.
  std::vector<uint8_t> staged(out.size());
  if (!EncodeTyped(field, value, staged, error)) return false;
  std::copy(staged.begin(), staged.end(), out.begin());
  return true;
}

bool EncodeFieldText(const LayoutField& field, std::string_view text, std::span<uint8_t> out, std::string* rest,
                     std::string* error) {
  return EncodeField(field, FieldValue::Text(std::string(text)), out, rest, error);
}

}  // namespace moldar::record
