/*
 * Checks the conversions between CP437 bytes and Unicode, and the upper casing and filtering done
 * on the bytes. UnicodeToCp437 answers -1 for a code point without a byte, so callers must test
 * for that before narrowing the result. Upper casing has to come before CleanDeviceText, which
 * drops lower-case letters.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace moldar::text {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it reads as a space, as 0x20 does, and a space converts back to
  // 0x20.
  for (int b = 1; b < 256; ++b) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "glyph of byte " << b << " is not unique";
    EXPECT_EQ(UnicodeToCp437(cp), b) << "byte " << b;
  }
}

TEST(Cp437, KnownGlyphs) {
  struct Case {
    uint8_t byte;
    char32_t cp;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x18, U'\u2191'},
      {0x19, U'\u2193'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xE1, U'\u00DF'}, {0xF0, U'\u2261'}, {0xFB, U'\u221A'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.cp) << "byte " << int(c.byte);
}

TEST(Cp437, CodePointsWithoutAByte) {
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // euro sign
  EXPECT_EQ(UnicodeToCp437(U'\u4E2D'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
  EXPECT_EQ(UnicodeToCp437(0x110000), -1);
  // Common look-alikes map to the same byte.
  EXPECT_EQ(UnicodeToCp437(U'\u03B2'), 0xE1);
  // Such matches go one way: beta gives 0xE1, but 0xE1 reads back as U+00DF.
  EXPECT_EQ(UnicodeToCp437(U'\u03BC'), 0xE6);
}

TEST(Cp437, Utf8OfAByteString) {
  EXPECT_EQ(Cp437ToUtf8("A\xC4\xCD\xFB\x18"), "A\u2500\u2550\u221A\u2191");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\x00\x01", 2)), " \u263A");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

TEST(Cp437, UpperCasing) {
  EXPECT_EQ(UpperCaseCp437("lpt1:"), "LPT1:");
  // A letter whose accented capital is in the code page keeps its accent (0x82 to 0x90); the
  // others fall back to the plain capital (0x83 to 'A'). Bytes that are not lower-case letters
  // stay as they are.
  const std::pair<uint8_t, uint8_t> pairs[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80},
                                               {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0x83, 'A'},  {0xA6, 'A'},
                                               {0x8A, 'E'},  {0xA1, 'I'},  {0xA7, 'O'},  {0xA3, 'U'},  {0x98, 'Y'},
                                               {0x9A, 0x9A}, {'{', '{'},   {0xE1, 0xE1}};
  for (auto [in, out] : pairs) EXPECT_EQ(UpperCaseCp437(in), out) << int(in);
}

TEST(Cp437, CleaningOfExtensionAndDevice) {
  EXPECT_EQ(CleanDeviceText(UpperCaseCp437("lpt1:")), "LPT1");
  EXPECT_EQ(CleanDeviceText(UpperCaseCp437("c:\\out.txt")), "COUTTXT");
  EXPECT_EQ(CleanDeviceText(UpperCaseCp437(".dat")), "DAT");
  EXPECT_EQ(CleanDeviceText("A*,B"), "A*,B");
  EXPECT_EQ(CleanDeviceText("a\"'+/;<=>?[]|\x7f\xff b"), "");
}

}  // namespace
}  // namespace moldar::text
