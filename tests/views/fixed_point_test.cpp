// Fixed-point notation: rounding at the last decimal, 18 significant digits,
// INF and NAN, right alignment. Expected digits come from the exact decimal
// expansion of each binary value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "views/field_format.h"

namespace moldar::views {
namespace {

TEST(FixedPoint, Notation) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int decimals;
    size_t width;
    std::string expected;
  };
  const Case cases[] = {
      {1.5, 15, 5, "1.500000000000000"},
      {1.5, 5, 15, "        1.50000"},
      {-2.5, 5, 15, "       -2.50000"},
      {0.0, 15, 5, "0.000000000000000"},
      {-0.0, 5, 15, "        0.00000"},
      {2.0 / 3.0, 15, 5, "0.666666666666667"},  // rounded at the last place
      {static_cast<double>(0.1f), 15, 5, "0.100000001490116"},
      // 12345.677999999999883584… : 18 significant digits round to
      // 12345.6779999999999, and the places after them are zeros.
      {12345.678, 15, 5, "12345.677999999999900"},
      // 123456789.12345679104328… → 123456789.123456791 then zeros.
      {123456789.123456789, 15, 5, "123456789.123456791000000"},
      {1e20, 15, 5, "100000000000000000000.000000000000000"},
      {1e-20, 15, 5, "0.000000000000000"},
      {-1e-20, 5, 15, "       -0.00000"},                // negative, though it shows zero
      {0.0000152587890625, 15, 5, "0.000015258789062"},  // exact tie at the last place: to even
      {99999.999999, 5, 15, "   100000.00000"},
      {inf, 15, 5, "  INF"},
      {-inf, 15, 5, " -INF"},
      {std::numeric_limits<double>::quiet_NaN(), 5, 15, "            NAN"},
      {-std::numeric_limits<double>::quiet_NaN(), 15, 5, "  NAN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixedPoint(c.value, c.decimals, c.width), c.expected) << c.value;
  }
}

TEST(FixedPoint, HugeValueKeeps18SignificantDigits) {
  // 1e300 is 1000000000000000052504760255… exactly.
  const std::string text = FormatFixedPoint(1e300, 15, 5);
  ASSERT_EQ(text.size(), 301u + 1 + 15);
  EXPECT_EQ(text.substr(0, 18), "100000000000000005");
  EXPECT_EQ(text.find_first_not_of('0', 18), 301u);
  EXPECT_EQ(text.substr(301), ".000000000000000");
}

}  // namespace
}  // namespace moldar::views
