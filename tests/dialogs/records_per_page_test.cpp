// The calculator's "per page" against files the record manager fills: a
// page of each size holds exactly that many records, and one more takes a
// new page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "dialogs/page_size_table.h"
#include "record/error_policy.h"
#include "record/error_prompt.h"
#include "record/file_layout.h"
#include "record/keyed_file.h"

namespace moldar::dialogs {
namespace {

// Gives each test an empty directory named after it. Leftovers of an earlier run are deleted
// first; an unset or empty variable falls back to the system's temporary directory.
std::string Scratch() {
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  std::filesystem::path dir = base != nullptr && *base != '\0' ? base : std::filesystem::temp_directory_path();
  dir /= std::string("page-size-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The pages of a new file of `records` records of `length` bytes, keyed by
// a unique integer and `duplicate_keys` more keys that allow duplicates.
uint32_t PagesHolding(const std::string& path, uint16_t page_size, uint16_t length, int duplicate_keys,
                      uint32_t records) {
  record::ErrorPolicy policy(nullptr);
  // The caller reuses one path for every count, so the previous file has to go before a new one is
  // created.
  std::filesystem::remove(path);
  record::KeyedFile f(path, &policy);
  // Key positions count from 1: this key covers the four bytes that StoreU32 fills below.
  f.AddKeySegment(1, 4, RM_KEY_EXTENDED_TYPE, RM_TYPE_INTEGER, 0);
  // The further keys take one byte each from position 5, so a record needs at least 4 +
  // duplicate_keys bytes.
  for (int k = 0; k < duplicate_keys; ++k)
    f.AddKeySegment(static_cast<uint16_t>(5 + k), 1, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES, RM_TYPE_STRING, 0);
  f.Create(0, length, page_size, 0, 0);
  EXPECT_EQ(f.Status(), 0) << page_size;
  f.Open(RM_MODE_NORMAL, "");
  EXPECT_EQ(f.Status(), 0);
  for (uint32_t i = 0; i < records; ++i) {
    // The fill comes first, as the number then overwrites its first four bytes. The remaining
    // bytes are equal in all records, so every further key holds duplicates.
    std::memset(f.DataBuffer(), 'a', length);
    record::StoreU32(f.DataBuffer(), i);
    f.SetDataLength(length);
    f.SetRecordLength(length);
    f.Insert();
    EXPECT_EQ(f.Status(), 0) << i;
  }
  record::FileCheck check;
  f.CheckFile(false, &check);
  EXPECT_EQ(f.Status(), 0);
  EXPECT_EQ(check.records, records);
  f.Close();
  return check.pages;
}

TEST(RecordsPerPage, PagesOfEverySizeHoldWhatTheCalculatorSays) {
  const std::string dir = Scratch();
  struct Case {
    uint16_t length;
    int duplicate_keys;
  } cases[] = {{100, 0}, {200, 2}, {37, 1}};
  for (const Case& c : cases) {
    const auto table = ComputePageSizes(c.length, c.duplicate_keys);
    ASSERT_TRUE(table.has_value());
    for (const PageSizeRow& row : table->rows) {
      SCOPED_TRACE(std::to_string(c.length) + " bytes, page " + std::to_string(row.page_size));
      // With one record per page, the full file and the one-record file would be the same, and the
      // comparison would show nothing.
      ASSERT_GT(row.records_per_page, 1);
      const std::string path = dir + "/fill.dat";
      // The one-record file is the yardstick, so pages that do not hold records cancel out. For
      // 100-byte records on 512-byte pages, 4 records must need as many pages as 1, and 5 records
      // one page more.
      const uint32_t one = PagesHolding(path, row.page_size, c.length, c.duplicate_keys, 1);
      EXPECT_EQ(PagesHolding(path, row.page_size, c.length, c.duplicate_keys, row.records_per_page), one)
          << "a full page holds them all";
      EXPECT_EQ(PagesHolding(path, row.page_size, c.length, c.duplicate_keys, row.records_per_page + 1u), one + 1)
          << "one more takes a new page";
    }
  }
}

}  // namespace
}  // namespace moldar::dialogs
