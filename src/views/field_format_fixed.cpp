// Fixed-point notation of Float and BFloat values.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "views/field_format.h"
#include "views/field_format_internal.h"

namespace moldar::views {
namespace {

constexpr int kSignificantDigits = 18;

// The digits of a non-negative finite `magnitude` with `decimals` places.
std::string FixedMagnitude(double magnitude, int decimals) {
  char buffer[64];
  // The 18 leading significant digits, correctly rounded: d.ddd…e±x.
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, kSignificantDigits - 1);
  if (ec != std::errc() || magnitude == 0.0) {
    std::string zero = "0";
    if (decimals > 0) zero += "." + std::string(static_cast<size_t>(decimals), '0');
    return zero;
  }
  std::string digits;
  const char* p = buffer;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exponent = std::atoi(p + 1);  // weight of digits[0] is 10^exponent

  if (exponent + 1 + decimals <= kSignificantDigits) {
    // Every digit printed is significant: round at the last decimal place.
    // At most 18 integer digits, the point and the decimals.
    std::string fixed(static_cast<size_t>(decimals) + 24, '\0');
    auto [fend, fec] =
        std::to_chars(fixed.data(), fixed.data() + fixed.size(), magnitude, std::chars_format::fixed, decimals);
    fixed.resize(fec == std::errc() ? static_cast<size_t>(fend - fixed.data()) : 0);
    return fixed;
  }
  // More places than significant digits: lay the 18 digits out and write
  // zeros for the places after them. Here exponent >= 0.
  auto digit_at = [&](int k) { return k < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(k)] : '0'; };
  std::string text;
  for (int k = 0; k <= exponent; ++k) text += digit_at(k);
  if (decimals > 0) {
    text += '.';
    for (int k = exponent + 1; k <= exponent + decimals; ++k) text += digit_at(k);
  }
  return text;
}

}  // namespace

std::string FormatFixedPoint(double value, int decimals, size_t width) {
  if (decimals < 0) decimals = 0;
  std::string text;
  if (std::isnan(value)) {
    text = "NAN";
  } else if (std::isinf(value)) {
    text = value < 0 ? "-INF" : "INF";
  } else {
    text = FixedMagnitude(std::fabs(value), decimals);
    if (value < 0) text.insert(text.begin(), '-');
  }
  return detail::RightAlign(std::move(text), width);
}

}  // namespace moldar::views
