/*
 * Checks that TextToNumber parses decimal and $-prefixed hex into 32 bits and reports the 1-based
 * position of the character that stopped it, which is one past the end when digits are missing
 * ("$" gives 2).
 */
#include "platform/text/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace moldar::text {
namespace {

TEST(NumberText, DecimalAndDollarHexWithTheOffendingPosition) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
    uint16_t error;
  } cases[] = {
      {"123", 123, 0},
      {"$7B", 123, 0},
      {"$7b", 123, 0},
      {"-5", -5, 0},
      {"2147483647", 2147483647, 0},
      {"2147483648", std::nullopt, 10},
      {"-2147483648", INT32_MIN, 0},
      {"$FFFFFFFF", -1, 0},
      {"$100000000", std::nullopt, 10},
      {"", std::nullopt, 1},
      {"$", std::nullopt, 2},
      {"12x", std::nullopt, 3},
      {"7B", std::nullopt, 2},
      {"xyz", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects 99, so a success that fails to write 0 is caught.
    uint16_t err = 99;
    EXPECT_EQ(TextToNumber(c.text, &err), c.value);
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace
}  // namespace moldar::text
