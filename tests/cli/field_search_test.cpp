// Field conditions of the Search command.
#include "record/field_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record/file_layout.h"

namespace moldar::record {
namespace {

// Positions count from 1: the string field at 3 with length 6 covers the bytes after a two-byte
// integer at 1.
LayoutField Field(uint8_t type, uint16_t position, uint16_t length, uint8_t decimals = 0) {
  LayoutField f;
  f.name = "f";
  f.position = position;
  f.length = length;
  f.type = type;
  f.decimals = decimals;
  return f;
}

// The view carries its own length, so zero bytes inside a record survive the copy.
std::vector<uint8_t> Record(std::string_view bytes) { return {bytes.begin(), bytes.end()}; }

struct MatchCase {
  std::string name;
  FieldCondition condition;
  std::string record;
  bool matches;
};

TEST(FieldSearch, ConditionsCompareByTheFieldsType) {
  using Kind = FieldCondition::Kind;
  const LayoutField name = Field(RM_TYPE_STRING, 3, 6);
  const LayoutField number = Field(RM_TYPE_INTEGER, 1, 2);
  const LayoutField money = Field(RM_TYPE_MONEY, 1, 3, 2);
  // Records holding a zero byte are built with an explicit size, since a plain literal would end
  // at that byte. In "\x00\x19\x9c" the digits 00199 and the sign c read as 1.99 with two
  // decimals, which equals the upper bound, so bounds are inclusive. "\x0a\x00" is 10; compared as
  // text, "9" to "10" would be an empty range. An empty second bound leaves the range open above.
  const std::vector<MatchCase> cases = {
      {"string equals, blanks padded", {Kind::kEquals, name, "Reed", ""}, std::string("\x01\x00Reed  ", 8), true},
      {"string equals is whole", {Kind::kEquals, name, "Ree", ""}, std::string("\x01\x00Reed  ", 8), false},
      {"integer equals by value", {Kind::kEquals, number, "-2", ""}, "\xfe\xff", true},
      {"contains", {Kind::kContains, name, "ee", ""}, std::string("\x01\x00Reed  ", 8), true},
      {"contains not", {Kind::kContains, name, "x", ""}, std::string("\x01\x00Reed  ", 8), false},
      {"numeric range, inside", {Kind::kRange, number, "-5", "10"}, "\xfe\xff", true},
      {"numeric range, not by text order", {Kind::kRange, number, "9", "10"}, std::string("\x0a\x00", 2), true},
      {"numeric range, below", {Kind::kRange, number, "0", ""}, "\xfe\xff", false},
      {"money range with places", {Kind::kRange, money, "1.5", "1.99"}, std::string("\x00\x19\x9c", 3), true},
      {"text range", {Kind::kRange, name, "Ra", "Rz"}, std::string("\x01\x00Reed  ", 8), true},
      {"text range, open above", {Kind::kRange, name, "S", ""}, std::string("\x01\x00Reed  ", 8), false},
      {"field past a short record", {Kind::kEquals, name, "Reed", ""}, "\x01", false},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new matcher for each case keeps one condition from influencing the next.
    FieldMatcher matcher;
    std::string error;
    ASSERT_TRUE(matcher.Prepare(c.condition, &error)) << error;
    EXPECT_EQ(matcher.Matches(Record(c.record)), c.matches);
  }
}

TEST(FieldSearch, AValueTheFieldCannotHoldIsRefused) {
  FieldMatcher matcher;
  std::string error;
  // One byte cannot hold 300, signed or unsigned, so Prepare fails before a record is looked at.
  EXPECT_FALSE(matcher.Prepare({FieldCondition::Kind::kEquals, Field(RM_TYPE_INTEGER, 1, 1), "300", ""}, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("out of the range"));
  // Here the bound is not a number at all, which gives a different message from one that is too
  // large.
  EXPECT_FALSE(matcher.Prepare({FieldCondition::Kind::kRange, Field(RM_TYPE_INTEGER, 1, 2), "a", ""}, &error));
  EXPECT_THAT(error, ::testing::HasSubstr("numbers"));
}

}  // namespace
}  // namespace moldar::record
