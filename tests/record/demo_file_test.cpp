// The demo file: its keys sort as defined and its records read back.
#include "demo/demo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "record/keyed_file.h"
#include "record_manager.h"
#include "test_support.h"

namespace moldar::demo {
namespace {

using record::ErrorPolicy;
using record::KeyedFile;

// Cuts the blanks that pad a field. For a field of blanks alone, find_last_not_of returns npos,
// and npos + 1 wraps to 0, which gives an empty string.
std::string Field(const uint8_t* record, size_t offset, size_t width) {
  std::string s(reinterpret_cast<const char*>(record + offset), width);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Every record along key `key`, in order.
std::vector<std::vector<uint8_t>> Walk(KeyedFile& f, int16_t key) {
  std::vector<std::vector<uint8_t>> out;
  f.SetKeyNumber(key);
  for (f.GetRecord(RM_OP_GET_FIRST, 0); f.Status() == 0; f.GetRecord(RM_OP_GET_NEXT, 0))
    out.emplace_back(f.DataBuffer(), f.DataBuffer() + f.DataLength());
  // Status 9 is end of file; any other status means the walk broke off early and `out` is
  // incomplete.
  EXPECT_EQ(f.Status(), 9);
  return out;
}

TEST(DemoFile, KeysSortAsDefined) {
  const std::string path = record::testing::ScratchDirectory() + "/DEMO.DAT";
  std::string what;
  ASSERT_EQ(MakeDemoFile(path, kDemoRecordCount, false, &what), 0) << what;
  EXPECT_EQ(MakeDemoFile(path, 5, false, &what), 59);  // left alone

  ErrorPolicy policy(nullptr);
  KeyedFile f(path, &policy);
  f.Open(RM_MODE_READ_ONLY, "");
  ASSERT_EQ(f.Status(), 0);
  EXPECT_EQ(f.KeyCount(), 5);
  // Five keys have six segments because key 2 is made of two, city and zip.
  EXPECT_EQ(f.SegmentCount(), 6);
  EXPECT_EQ(f.RecordLength(), kDemoRecordLength);

  const auto by_id = Walk(f, 0);
  ASSERT_EQ(by_id.size(), static_cast<size_t>(kDemoRecordCount));
  for (size_t i = 0; i < by_id.size(); ++i) {
    // Customer i must come back at place i along key 0, byte for byte.
    const auto expected = EncodeDemoCustomer(MakeDemoCustomer(static_cast<int>(i)));
    ASSERT_EQ(by_id[i], std::vector<uint8_t>(expected.begin(), expected.end())) << i;
  }
  const DemoCustomer first = MakeDemoCustomer(0);
  EXPECT_EQ(Field(by_id[0].data(), 4, 16), first.last_name);
  EXPECT_EQ(Field(by_id[0].data(), 56, 16), first.city);

  // Last names ascending; equal names in the order they were inserted.
  const auto by_name = Walk(f, 1);
  ASSERT_EQ(by_name.size(), by_id.size());
  bool duplicates = false;
  for (size_t i = 1; i < by_name.size(); ++i) {
    const std::string a = Field(by_name[i - 1].data(), 4, 16), b = Field(by_name[i].data(), 4, 16);
    ASSERT_LE(a, b);
    if (a == b) {
      duplicates = true;
      // The customers were inserted in id order, so among equal names the ids, the first 4 bytes,
      // must rise.
      EXPECT_LT(record::LoadU32(by_name[i - 1].data()), record::LoadU32(by_name[i].data()));
    }
  }
  // Without one pair of equal names the check above would never have run.
  EXPECT_TRUE(duplicates);

  // City, then zip.
  const auto by_place = Walk(f, 2);
  // 21 bytes from offset 56 are the 16 of the city and the 5 of the zip. Both have fixed widths,
  // so one string comparison orders by city first and then by zip.
  auto place = [](const std::vector<uint8_t>& r) { return std::string(reinterpret_cast<const char*>(&r[56]), 21); };
  ASSERT_EQ(by_place.size(), by_id.size());
  for (size_t i = 1; i < by_place.size(); ++i) ASSERT_LE(place(by_place[i - 1]), place(by_place[i]));

  // Dates of birth descending: year, month, day.
  auto date = [](const std::vector<uint8_t>& r) { return record::LoadU16(&r[91]) * 10000 + r[90] * 100 + r[89]; };
  // date() turns the fields into one number, so 5 June 1987 becomes 19870605 and plain comparison
  // follows the calendar.
  const auto by_birth = Walk(f, 3);
  ASSERT_EQ(by_birth.size(), by_id.size());
  for (size_t i = 1; i < by_birth.size(); ++i) ASSERT_GE(date(by_birth[i - 1]), date(by_birth[i]));
  EXPECT_GT(date(by_birth.front()), date(by_birth.back()));

  // Balances ascending, negative ones first.
  const auto by_balance = Walk(f, 4);
  ASSERT_EQ(by_balance.size(), by_id.size());
  // Byte 98 is the last of the packed balance, and its low half is the sign: D for negative, C for
  // positive.
  EXPECT_EQ(by_balance.front()[98] & 0x0F, 0x0D);  // the smallest is negative
  EXPECT_EQ(by_balance.back()[98] & 0x0F, 0x0C);
  f.Close();
}

TEST(DemoFile, ForceReplacesAnExistingFile) {
  const std::string path = record::testing::ScratchDirectory() + "/DEMO.DAT";
  ASSERT_EQ(MakeDemoFile(path, 3, false, nullptr), 0);
  ASSERT_EQ(MakeDemoFile(path, 7, true, nullptr), 0);
  ErrorPolicy policy(nullptr);
  KeyedFile f(path, &policy);
  f.Open(RM_MODE_READ_ONLY, "");
  ASSERT_EQ(f.Status(), 0);
  // Seven records, not ten: the first file was replaced and not added to.
  EXPECT_EQ(Walk(f, 0).size(), 7u);
  f.Close();
}

TEST(DemoFile, MoneyIsPackedDecimalWithSign) {
  DemoCustomer c = MakeDemoCustomer(0);
  c.balance_cents = -12345;
  auto r = EncodeDemoCustomer(c);
  // Six bytes hold eleven digits and a closing sign, so -12345 ends in 12 34 5D and 99 ends in 09
  // 9C.
  const uint8_t expected[6] = {0x00, 0x00, 0x00, 0x12, 0x34, 0x5D};
  EXPECT_EQ(std::memcmp(&r[93], expected, 6), 0);
  c.balance_cents = 99;
  r = EncodeDemoCustomer(c);
  const uint8_t positive[6] = {0x00, 0x00, 0x00, 0x00, 0x09, 0x9C};
  EXPECT_EQ(std::memcmp(&r[93], positive, 6), 0);
}

}  // namespace
}  // namespace moldar::demo
