// Field values: what the bytes of each type read as, what a value writes,
// and values the type cannot hold.
#include "record/field_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "record/file_layout.h"

namespace moldar::record {
namespace {

// The position is fixed at 1 because the tests hand the codec just the field's own bytes, never a
// whole record. `length` counts all bytes of the field, including an lstring's count byte.
LayoutField Field(uint8_t type, uint16_t length, uint8_t decimals = 0) {
  LayoutField f;
  f.name = "f";
  f.position = 1;
  f.length = length;
  f.type = type;
  f.decimals = decimals;
  return f;
}

// Takes the length from the view, so NUL bytes inside a std::string are kept.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

struct DecodeCase {
  std::string name;
  LayoutField field;
  std::string bytes;
  std::string text;  // FieldValue::ToText
};

TEST(FieldCodec, BytesReadAsTheValueOfTheirType) {
  // Bytes that are no proper value of the type are expected as `\#` and the hex of the whole
  // field, as with the zstring that has bytes after its NUL. Literals that contain a NUL need the
  // explicit std::string length, or they would be cut at the first one. Numbers are stored low
  // byte first: fe ff is 0xfffe, which is -2. Packed decimal 12 34 5d holds the digits 12345 and a
  // minus sign in the last half byte; with two places that is -123.45. In the overpunched 012L,
  // the L carries both the digit 3 and the minus sign.
  const std::vector<DecodeCase> cases = {
      {"string trims its blanks", Field(RM_TYPE_STRING, 6), "ab c  ", "ab c"},
      {"string escapes control bytes and backslash", Field(RM_TYPE_STRING, 4), std::string("\x01\\\x7f\x84", 4),
       "\\x01\\\\\\x7f\u00E4"},
      {"zstring up to its NUL", Field(RM_TYPE_ZSTRING, 5), std::string("hi\0\0\0", 5), "hi"},
      {"zstring with bytes after its NUL", Field(RM_TYPE_ZSTRING, 4), std::string("h\0x\0", 4), "\\#68007800"},
      {"lstring by its count", Field(RM_TYPE_LSTRING, 5), std::string("\x02xy\0\0", 5), "xy"},
      {"lstring count past its room", Field(RM_TYPE_LSTRING, 3), std::string("\x05xy", 3), "\\#057879"},
      {"integer of 2 bytes", Field(RM_TYPE_INTEGER, 2), "\xfe\xff", "-2"},
      {"integer of 3 bytes is no integer", Field(RM_TYPE_INTEGER, 3), "\x01\x02\x03", "\\#010203"},
      {"unsigned of 8 bytes", Field(RM_TYPE_UNSIGNED_BINARY, 8), "\xff\xff\xff\xff\xff\xff\xff\xff",
       "18446744073709551615"},
      {"float negative zero", Field(RM_TYPE_FLOAT, 4), std::string("\0\0\0\x80", 4), "-0.0"},
      {"float NaN", Field(RM_TYPE_FLOAT, 4), std::string("\0\0\xc0\x7f", 4), "\\#0000c07f"},
      {"double", Field(RM_TYPE_FLOAT, 8), std::string("\0\0\0\0\0\0\xf8\x3f", 8), "1.5"},
      {"date", Field(RM_TYPE_DATE, 4), "\x1f\x0c\xcf\x07", "1999-12-31"},
      {"time", Field(RM_TYPE_TIME, 4), "\x05\x04\x03\x02", "02:03:04.05"},
      {"decimal with places", Field(RM_TYPE_DECIMAL, 3, 2), "\x12\x34\x5d", "-123.45"},
      {"decimal sign F", Field(RM_TYPE_DECIMAL, 2), "\x12\x3f", "\\#123f"},
      {"decimal negative zero", Field(RM_TYPE_DECIMAL, 2), std::string("\x00\x0d", 2), "\\#000d"},
      {"decimal bad digit", Field(RM_TYPE_DECIMAL, 2), "\x1a\x3c", "\\#1a3c"},
      {"money has two places", Field(RM_TYPE_MONEY, 3, 2), std::string("\x00\x10\x0c", 3), "1.00"},
      {"numeric overpunched", Field(RM_TYPE_NUMERIC, 4, 1), "012L", "-12.3"},
      {"numeric with a blank", Field(RM_TYPE_NUMERIC, 3), " 12", "\\#203132"},
      {"logical", Field(RM_TYPE_LOGICAL, 2), std::string("\x01\0", 2), "true"},
      {"logical 2 is no truth value", Field(RM_TYPE_LOGICAL, 1), "\x02", "\\#02"},
      {"bfloat single", Field(RM_TYPE_BFLOAT, 4), std::string("\0\0\x40\x82", 4), "3.0"},
      {"bfloat zero with a mantissa", Field(RM_TYPE_BFLOAT, 4), std::string("\x01\0\0\0", 4), "\\#01000000"},
      {"bytes", Field(kFieldBytes, 3), std::string("\x00\xab\xff", 3), "00abff"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = Bytes(c.bytes);
    EXPECT_EQ(DecodeField(c.field, bytes).ToText(), c.text);
  }
}

TEST(FieldCodec, EveryByteRoundTripsThroughItsTextAndOnlyTheShownGlyphReadsBack) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int b = 0; b < 256; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    const std::string text = BytesToText(std::span<const uint8_t>(&byte, 1));
    std::string back;
    ASSERT_TRUE(TextToBytes(text, &back)) << b << " shown as " << text;
    EXPECT_EQ(back, std::string(1, static_cast<char>(byte))) << b;
  }
  // The loop above would pass with any one-to-one mapping, so these four bytes pin the actual
  // glyphs.
  const uint8_t high[] = {0x80, 0xC4, 0xE1, 0xFF};
  EXPECT_EQ(BytesToText(high), "\u00C7\u2500\u00DF\u00A0");
  // A look-alike the screen's input takes (Greek beta for the sharp s), the
  // glyph of a control byte (written \x01), and a character of no byte.
  for (const char* refused : {"\u03B2", "\u263A", "\u20AC"}) {
    std::string back;
    EXPECT_FALSE(TextToBytes(refused, &back)) << refused;
  }
}

TEST(FieldCodec, ANullSegmentReadsAsNullAndWritesItsNullValue) {
  LayoutField f = Field(RM_TYPE_INTEGER, 2);
  f.has_null = true;
  // The null value fills the whole segment: both bytes must be ff here. Read as an integer they
  // would be -1, so the null test has to win over the number.
  f.null_value = 0xff;
  const std::vector<uint8_t> null_bytes = {0xff, 0xff};
  EXPECT_EQ(DecodeField(f, null_bytes).kind, FieldValue::Kind::kNull);
  // Starts as zeros, so finding ff ff afterwards shows that the encoder wrote both bytes.
  std::vector<uint8_t> out(2);
  std::string rest, error;
  ASSERT_TRUE(EncodeField(f, FieldValue::Null(), out, &rest, &error));
  EXPECT_EQ(out, null_bytes);
  // Without a null value, only text fields take null (as empty text).
  EXPECT_FALSE(EncodeField(Field(RM_TYPE_INTEGER, 2), FieldValue::Null(), out, &rest, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("a value is needed"));
}

struct RefusedCase {
  std::string name;
  LayoutField field;
  std::string text;
  // A part of the expected message, matched as a substring.
  std::string says;
};

TEST(FieldCodec, AValueTheTypeCannotHoldIsRefusedAndWritesNothing) {
  // Several cases sit just past a limit. A 1-byte integer ends at 127, so 128 is refused. An
  // lstring of 3 bytes spends one on its count, leaving 2 for text. A decimal of 2 bytes has four
  // half bytes, one of them the sign, so it holds 3 digits and 1234 does not fit. `\#00` gives one
  // byte where the field needs two.
  const std::vector<RefusedCase> cases = {
      {"integer too big", Field(RM_TYPE_INTEGER, 1), "128", "out of the range of a 1-byte integer"},
      {"integer text", Field(RM_TYPE_INTEGER, 4), "12a", "not an integer"},
      {"unsigned negative", Field(RM_TYPE_UNSIGNED_BINARY, 2), "-1", "not an unsigned integer"},
      {"float too big for 4 bytes", Field(RM_TYPE_FLOAT, 4), "1e39", "out of the range of a 4-byte float"},
      {"string too long", Field(RM_TYPE_STRING, 3), "abcd", "text longer than the field (3 bytes)"},
      {"lstring room", Field(RM_TYPE_LSTRING, 3), "abc", "text longer than the field (2 bytes)"},
      {"character without a byte", Field(RM_TYPE_STRING, 3), "\u20AC", "a character that has no byte"},
      {"bad escape", Field(RM_TYPE_STRING, 3), "\\q", "bad escape"},
      {"decimal places", Field(RM_TYPE_DECIMAL, 3, 1), "1.25", "more than 1 decimals"},
      {"decimal digits", Field(RM_TYPE_DECIMAL, 2), "1234", "more digits than the field holds (3)"},
      {"date form", Field(RM_TYPE_DATE, 4), "31/12/1999", "not a date"},
      {"logical", Field(RM_TYPE_LOGICAL, 1), "maybe", "not a logical value"},
      {"hex form length", Field(RM_TYPE_INTEGER, 2), "\\#00", "not 2 bytes in hex"},
      {"bytes", Field(kFieldBytes, 2), "0g00", "not 2 bytes in hex"},
      {"bfloat range", Field(RM_TYPE_BFLOAT, 4), "1e300", "out of the range of the type"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler makes a partial write visible: a refused value must leave each byte at 0x5a, so
    // the encoder may not store anything before it has accepted the whole value.
    std::vector<uint8_t> out(c.field.length, 0x5a);
    std::string rest, error;
    EXPECT_FALSE(EncodeFieldText(c.field, c.text, out, &rest, &error));
    EXPECT_THAT(error, ::testing::HasSubstr(c.says));
    EXPECT_EQ(out, std::vector<uint8_t>(c.field.length, 0x5a));
  }
}

// Whatever the bytes, the value they read as writes them back.
TEST(FieldCodec, EveryValueWritesBackTheBytesItWasReadFrom) {
  // Some types appear with two lengths because the length selects the format, as with 4- and
  // 8-byte floats. The 3-byte integer is no valid integer size, so its bytes must survive through
  // the `\#` hex form alone.
  const std::vector<LayoutField> fields = {
      Field(RM_TYPE_STRING, 5),     Field(RM_TYPE_ZSTRING, 4),        Field(RM_TYPE_LSTRING, 4),
      Field(RM_TYPE_INTEGER, 4),    Field(RM_TYPE_INTEGER, 8),        Field(RM_TYPE_UNSIGNED_BINARY, 2),
      Field(RM_TYPE_FLOAT, 4),      Field(RM_TYPE_FLOAT, 8),          Field(RM_TYPE_DATE, 4),
      Field(RM_TYPE_TIME, 4),       Field(RM_TYPE_DECIMAL, 4, 2),     Field(RM_TYPE_MONEY, 3, 2),
      Field(RM_TYPE_NUMERIC, 3, 1), Field(RM_TYPE_LOGICAL, 1),        Field(RM_TYPE_BFLOAT, 4),
      Field(RM_TYPE_BFLOAT, 8),     Field(RM_TYPE_AUTO_INCREMENT, 2), Field(kFieldBytes, 3),
      Field(RM_TYPE_INTEGER, 3),
  };
  // One generator serves all fields in turn, so adding or moving a field changes the bytes that
  // later ones are tested with.
  std::mt19937 random(1);
  for (const LayoutField& f : fields) {
    SCOPED_TRACE(std::string(FieldTypeName(f.type)) + " " + std::to_string(f.length));
    for (int round = 0; round < 2000; ++round) {
      std::vector<uint8_t> bytes(f.length);
      // Small alphabets too, so that well-formed values come up often.
      const unsigned range = round % 2 == 0 ? 256 : 16;
      // Rounds cycle by four. Even rounds draw from all 256 byte values, rounds 1, 5, 9 and so on
      // draw the ASCII digits that numeric fields need, and rounds 3, 7, 11 and so on draw 0 to
      // 15, which gives small lstring counts and many zero bytes.
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(round % 4 == 1 ? '0' + random() % 10 : random() % range);
      // Decoding has no failure result: malformed bytes also become a value, and that value must
      // carry enough to restore them exactly. A decoder that tidied up an odd form, such as a
      // packed negative zero, into a plain 0 would lose the sign and break the comparison below.
      const FieldValue value = DecodeField(f, bytes);
      std::vector<uint8_t> out(f.length);
      std::string rest, error;
      // Asserts rather than expects, so the first bad value ends the test instead of repeating for
      // thousands of rounds.
      ASSERT_TRUE(EncodeField(f, value, out, &rest, &error)) << value.ToText() << ": " << error;
      ASSERT_EQ(out, bytes) << value.ToText();
      // And the same from the value's text, as CSV carries it.
      ASSERT_TRUE(EncodeFieldText(f, value.ToText(), out, &rest, &error)) << value.ToText() << ": " << error;
      ASSERT_EQ(out, bytes) << value.ToText();
    }
  }
}

}  // namespace
}  // namespace moldar::record
