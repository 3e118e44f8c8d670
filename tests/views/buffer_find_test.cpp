// Find patterns and offsets of the buffer editor.
#include "views/buffer_find.h"

#include <gtest/gtest.h>

namespace moldar::views {
namespace {

// Checks the helpers behind find and go-to in the buffer editor: a typed pattern becomes bytes,
// the bytes are searched for in a buffer, and a typed offset becomes a zero-based position. Each
// returns nullopt when the input is malformed, nothing matches or the offset lies outside the
// buffer.
TEST(BufferFind, PatternsAreHexPairsOrQuotedText) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"414243", "ABC"},
      {"41 42 0d", std::string("AB\r")},
      {"\"Parker", "Parker"},
      {"\"\\x00\\\\\x81", std::nullopt},  // a lone byte 81 is no UTF-8 character
      {"\"\\x00\\\\\u00FC", std::string("\0\\\x81", 3)},
      {"4", std::nullopt},
      {"4 1", std::nullopt},
      {"4g", std::nullopt},
      {"", std::nullopt},
      {"\"", std::nullopt},
  };
  for (const auto& [pattern, bytes] : cases) EXPECT_EQ(FindPatternBytes(pattern), bytes) << pattern;
}

TEST(BufferFind, FindsFromAPositionAndGoesRound) {
  const std::string text = "abcabcab";
  const std::span<const uint8_t> buffer(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(FindBytes(buffer, "abc", 0), 0u);
  EXPECT_EQ(FindBytes(buffer, "abc", 1), 3u);
  EXPECT_EQ(FindBytes(buffer, "abc", 4), 0u);  // round to the start
  // From 6 only "ab" is left, so the hit at 2 comes from starting over at the front.
  EXPECT_EQ(FindBytes(buffer, "cab", 6), 2u);
  EXPECT_EQ(FindBytes(buffer, "bb", 0), std::nullopt);
  EXPECT_EQ(FindBytes(buffer, "abcabcabc", 0), std::nullopt);
  // A start beyond the 8 bytes is no failure; the search still finds the first match.
  EXPECT_EQ(FindBytes(buffer, "ab", 100), 0u);
}

TEST(BufferFind, OffsetsCountFromOneInDecimalOrHex) {
  EXPECT_EQ(OffsetPosition("1", 10), 0u);
  EXPECT_EQ(OffsetPosition(" 10 ", 10), 9u);
  // Hex A is 10, and counting from one makes that position 9.
  EXPECT_EQ(OffsetPosition("$A", 10), 9u);
  EXPECT_EQ(OffsetPosition("0", 10), std::nullopt);
  EXPECT_EQ(OffsetPosition("11", 10), std::nullopt);
  EXPECT_EQ(OffsetPosition("x", 10), std::nullopt);
  EXPECT_EQ(OffsetPosition("", 10), std::nullopt);
}

}  // namespace
}  // namespace moldar::views
