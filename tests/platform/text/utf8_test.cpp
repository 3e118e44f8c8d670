/*
 * Checks AppendUtf8 at the first and last code points of the encoded lengths, and that a value
 * above 0x10FFFF becomes U+FFFD.
 */
#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace moldar::text {
namespace {

TEST(Utf8, EachLengthAndTheReplacementBeyondUnicode) {
  struct Case {
    char32_t cp;
    const char* bytes;
  } cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'\u00C7', "\xC3\x87"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'\u2550', "\xE2\x95\x90"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    // The leading "x" shows that the bytes are appended and existing text is kept.
    std::string out = "x";
    AppendUtf8(out, c.cp);
    EXPECT_EQ(out, std::string("x") + c.bytes) << std::hex << static_cast<uint32_t>(c.cp);
  }
}

}  // namespace
}  // namespace moldar::text
