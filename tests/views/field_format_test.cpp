// FormatKeyField by key type: every type's accepted lengths, widths, fills
// and digits, and the reading past a field that stops at the buffer's end.
#include "views/field_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace moldar::views {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string Sp(size_t n) { return std::string(n, ' '); }

struct FieldCase {
  const char* name;
  uint8_t type;
  Bytes field;  // the whole buffer; the field is all of it
  std::string expected;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class FormatKeyFieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormatKeyFieldTable, Text) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(FormatKeyField(c.type, c.field, 0, c.field.size()), c.expected);
}

const FieldCase kCases[] = {
    // String: the bytes unchanged, control characters and NULs included.
    {"StringRaw", 0, {'A', 0x00, 0x01, 0xC4, 'z'}, std::string("A\0\x01\xC4z", 5)},
    // Integer: signed, right-aligned in 5, never cut.
    {"Integer2One", 1, {0x01, 0x00}, "    1"},
    {"Integer2AllBits", 1, {0xFF, 0xFF}, "   -1"},
    {"Integer2Min", 1, {0x00, 0x80}, "-32768"},
    {"Integer4Wide", 1, {0x40, 0xE2, 0x01, 0x00}, "123456"},
    {"Integer4Min", 1, {0x00, 0x00, 0x00, 0x80}, "-2147483648"},
    {"Integer1", 1, {0x05}, "ERROR"},
    {"Integer3", 1, {0x05, 0x00, 0x00}, "ERROR"},
    {"Integer8", 1, Bytes(8, 0), "ERROR"},
    {"AutoInc2", 15, {0x2A, 0x00}, "   42"},
    {"AutoInc4Negative", 15, {0xFE, 0xFF, 0xFF, 0xFF}, "   -2"},
    {"AutoInc1", 15, {0x2A}, "ERROR"},
    // Float: IEEE, 15 decimals, right-aligned in 5.
    {"Float4", 2, {0x00, 0x00, 0xC0, 0x3F}, "1.500000000000000"},
    {"Float8", 2, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, "1.500000000000000"},
    {"Float4Tenth", 2, {0xCD, 0xCC, 0xCC, 0xBD}, "-0.100000001490116"},
    {"Float8Tenth", 2, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, "0.100000000000000"},
    {"Float4Inf", 2, {0x00, 0x00, 0x80, 0x7F}, "  INF"},
    {"Float8NegInf", 2, {0, 0, 0, 0, 0, 0, 0xF0, 0xFF}, " -INF"},
    {"Float4Nan", 2, {0x00, 0x00, 0xC0, 0x7F}, "  NAN"},
    {"Float2", 2, {0x00, 0x00}, "ERROR"},
    {"Float6", 2, Bytes(6, 0), "ERROR"},
    // Date: dd/mm/yyyy, spaces become zeros.
    {"Date1994", 3, {5, 7, 0xCA, 0x07}, "05/07/1994"},
    {"DateYear94", 3, {5, 7, 94, 0}, "05/07/94"},
    {"DateYear100", 3, {5, 7, 100, 0}, "05/07/100"},
    {"DateYear101", 3, {5, 7, 101, 0}, "05/07/0101"},
    {"DateYear0", 3, {5, 7, 0, 0}, "05/07/00"},
    {"DateYearCut", 3, {31, 12, 0x39, 0x30}, "31/12/1234"},  // 12345 keeps its first 4
    {"DateDay3Digits", 3, {123, 1, 0xD0, 0x07}, "123/01/2000"},
    {"DateLongField", 3, {1, 2, 0xD0, 0x07, 0xEE, 0xEE}, "01/02/2000"},
    // Time: hh:mm:ss:hh.
    {"Time", 4, {7, 9, 5, 13}, "13:05:09:07"},
    {"TimeMinuteCut", 4, {7, 9, 123, 13}, "13:12:09:07"},
    {"TimeHours3Digits", 4, {0, 0, 0, 123}, "123:00:00:00"},
    {"TimeZero", 4, {0, 0, 0, 0}, "00:00:00:00"},
    // Decimal and Money: packed digits, sign nibble D negative, padded to 2n.
    {"DecimalNegative", 5, {0x00, 0x12, 0x34, 0x5D}, "-12345  "},
    {"DecimalZeroC", 5, {0x00, 0x00, 0x00, 0x0C}, "0       "},
    {"DecimalZeroD", 5, {0x00, 0x00, 0x0D}, "0     "},
    {"Decimal1234", 5, {0x01, 0x23, 0x4C}, "1234  "},
    {"Decimal123", 5, {0x00, 0x12, 0x3C}, "123   "},
    {"DecimalOtherSign", 5, {0x98, 0x7F}, "987 "},
    {"DecimalHighNibbles", 5, {0xAB, 0xCF}, ":;< "},
    {"DecimalOneByte", 5, {0x7D}, "-7"},
    {"MoneyAsDecimal", 6, {0x00, 0x12, 0x34, 0x5D}, "-12345  "},
    // Logical.
    {"Logical1False", 7, {0x00}, "FALSE"},
    {"Logical1True", 7, {0x80}, "TRUE "},
    {"Logical2True", 7, {0x00, 0x01}, "TRUE "},
    {"Logical2False", 7, {0x00, 0x00}, "FALSE"},
    {"Logical4", 7, {1, 0, 0, 0}, "ERROR"},
    // Numeric: overpunched sign in the last byte, leading zeros stay.
    {"NumericJ", 8, B("123J"), "-1231"},
    {"NumericA", 8, B("123A"), "1231"},
    {"NumericBrace", 8, B("00{"), "000"},
    {"NumericCloseBrace", 8, B("12}"), "-120"},
    {"NumericI", 8, B("12I"), "129"},
    {"NumericR", 8, B("12R"), "-129"},
    {"NumericPlain", 8, B("0042"), "0042"},
    {"NumericOtherLast", 8, B("12Z"), "12Z"},
    // BFloat: MBF, 5 decimals, right-aligned in 15.
    {"BFloat4One", 9, {0x00, 0x00, 0x00, 0x81}, Sp(8) + "1.00000"},
    {"BFloat4MinusOne", 9, {0x00, 0x00, 0x80, 0x81}, Sp(7) + "-1.00000"},
    {"BFloat4Two", 9, {0x00, 0x00, 0x00, 0x82}, Sp(8) + "2.00000"},
    {"BFloat4MinusTwo", 9, {0x00, 0x00, 0x80, 0x82}, Sp(7) + "-2.00000"},
    {"BFloat4OneAndHalf", 9, {0x00, 0x00, 0x40, 0x81}, Sp(8) + "1.50000"},
    {"BFloat4Ten", 9, {0x00, 0x00, 0x20, 0x84}, Sp(7) + "10.00000"},
    {"BFloat4Zero", 9, {0x12, 0x34, 0x56, 0x00}, Sp(8) + "0.00000"},
    {"BFloat4Tiny", 9, {0x00, 0x00, 0x80, 0x01}, Sp(7) + "-0.00000"},
    {"BFloat8One", 9, {0, 0, 0, 0, 0, 0, 0x00, 0x81}, Sp(8) + "1.00000"},
    {"BFloat8Tenth", 9, {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0x4C, 0x7D}, Sp(8) + "0.10000"},
    {"BFloat6", 9, Bytes(6, 0), "ERROR" + Sp(10)},
    {"BFloat2", 9, {0, 0x81}, "ERROR" + Sp(10)},
    // LString: count byte, then the text, padded to n.
    {"LString", 10, {3, 'A', 'B', 'C', 'x', 'y'}, "ABC   "},
    {"LStringEmpty", 10, {0, 'A', 'B'}, Sp(3)},
    {"LStringFull", 10, {2, 'A', 'B'}, "AB "},  // padded to n, the count byte included
    // ZString: up to the first NUL, padded to n.
    {"ZString", 11, {'A', 'B', 0x00, 'x', 'y', 'z'}, "AB    "},
    {"ZStringEmpty", 11, {0x00, 'x'}, Sp(2)},
    // Unsigned Binary: 1, 2 and 4 bytes unsigned.
    {"Unsigned1", 14, {0xFF}, "  255"},
    {"Unsigned2AllBits", 14, {0xFF, 0xFF}, "65535"},
    {"Unsigned2Small", 14, {0x07, 0x00}, "    7"},
    {"Unsigned4Small", 14, {0x01, 0x00, 0x00, 0x00}, "    1"},
    {"Unsigned4AllBits", 14, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
    {"Unsigned4HighBit", 14, {0x00, 0x00, 0x00, 0x80}, "2147483648"},
    {"Unsigned3", 14, {1, 2, 3}, "ERROR"},
    {"Unsigned8", 14, Bytes(8, 1), "ERROR"},
    // Codes without a text.
    {"Code12", 12, {'A', 'B'}, ""},
    {"Code13", 13, {'A', 'B'}, ""},
    {"Code16", 16, {'A', 'B'}, ""},
    {"Code255", 255, {'A', 'B'}, ""},
};

INSTANTIATE_TEST_SUITE_P(AllTypes, FormatKeyFieldTable, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Fields inside a larger record: the types that read past their field, and
// the buffer's end as the limit of every read.
struct InBufferCase {
  const char* name;
  uint8_t type;
  Bytes buffer;
  size_t offset;
  size_t length;
  std::string expected;
};

void PrintTo(const InBufferCase& c, std::ostream* os) { *os << c.name; }

class FormatKeyFieldInBuffer : public ::testing::TestWithParam<InBufferCase> {};

TEST_P(FormatKeyFieldInBuffer, Text) {
  const InBufferCase& c = GetParam();
  // A copy of exactly the buffer's size, so ASan sees any read past it.
  const std::vector<uint8_t> buffer(c.buffer);
  EXPECT_EQ(FormatKeyField(c.type, buffer, c.offset, c.length), c.expected);
}

const InBufferCase kInBuffer[] = {
    {"FieldAtOffset", 1, {0xAA, 0xBB, 0x10, 0x27, 0xCC}, 2, 2, "10000"},
    {"LStringCountPastField", 10, {'#', 5, 'A', 'B', 'C', 'D', 'E', 'F'}, 1, 3, "ABCDE"},
    {"LStringCountPastBuffer", 10, {9, 'A', 'B', 'C'}, 0, 2, "ABC"},
    {"LStringCountByteOnly", 10, {'#', 4}, 1, 1, " "},
    {"ZStringNoNulInField", 11, {'A', 'B', 'C', 'D', 0x00, 'Z'}, 0, 2, "ABCD"},
    {"ZStringNoNulInBuffer", 11, {'x', 'A', 'B', 'C'}, 1, 2, "ABC"},
    {"DateShortFieldReadsOn", 3, {0, 24, 12, 0xC8, 0x07}, 1, 2, "24/12/1992"},
    {"TimeShortFieldReadsOn", 4, {1, 2, 3, 4}, 0, 1, "04:03:02:01"},
    {"DateShortAtBufferEnd", 3, {0, 24, 12}, 1, 2, "ERROR"},
    {"TimeAtBufferEnd", 4, {1, 2, 3}, 0, 3, "ERROR"},
    {"IntegerPastBuffer", 1, {1, 2, 3}, 2, 2, "ERROR"},
    {"IntegerOffsetPastBuffer", 1, {1, 2, 3}, 9, 2, "ERROR"},
    {"StringPastBuffer", 0, {'A', 'B'}, 1, 4, "ERROR"},
    {"BFloatPastBuffer", 9, {0, 0, 0}, 0, 4, "ERROR" + Sp(10)},
    {"DecimalPastBuffer", 5, {0x12}, 0, 2, "ERROR"},
    {"Code12PastBuffer", 12, {0}, 5, 5, ""},
    {"EmptyStringAtEnd", 0, {'A'}, 1, 0, ""},
    {"EmptyLStringAtEnd", 10, {'A'}, 1, 0, ""},
    {"EmptyZStringAtEnd", 11, {'A'}, 1, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Reads, FormatKeyFieldInBuffer, ::testing::ValuesIn(kInBuffer),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(FormatKeyField, TextIsCutAt255) {
  const Bytes letters(300, 'Q');
  EXPECT_EQ(FormatKeyField(0, letters, 0, 300), std::string(255, 'Q'));
  // A ZString reading on with no NUL stops at 255 characters.
  EXPECT_EQ(FormatKeyField(11, letters, 0, 10), std::string(255, 'Q'));
  // Padding to 2n is cut as well.
  Bytes packed(200, 0x11);
  packed.back() = 0x1C;
  const std::string decimal = FormatKeyField(5, packed, 0, packed.size());
  ASSERT_EQ(decimal.size(), 255u);
  EXPECT_EQ(decimal, std::string(255, '1'));
  // A huge Float keeps its 18 significant digits, then zeros, cut at 255.
  const Bytes huge = {0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E};  // 1e300
  const std::string big = FormatKeyField(2, huge, 0, huge.size());
  ASSERT_EQ(big.size(), 255u);
  EXPECT_EQ(big.substr(0, 18), "100000000000000005");
  EXPECT_EQ(big.find_first_not_of('0', 18), std::string::npos);
}

TEST(KeyFieldType, ExtendedAndOldStyleTypes) {
  EXPECT_EQ(KeyFieldType(0x0100, 11), 11);
  EXPECT_EQ(KeyFieldType(0x0104, 1), 1);  // extended type wins over the binary flag
  EXPECT_EQ(KeyFieldType(0x0004, 3), kFieldUnsignedBinary);
  EXPECT_EQ(KeyFieldType(0x0000, 7), kFieldString);
  EXPECT_EQ(KeyFieldType(0x0013, 0), kFieldString);
}

}  // namespace
}  // namespace moldar::views
