/*
 * Gives the view tests an empty directory per test and process, and a keyed file of numbered
 * records whose contents follow from the record number alone. The number leads each record, so it
 * can be read back from a line of text.
 */
#include "test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace moldar::views::testing {

std::string ScratchDirectory() {
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "views";
  // Parameterized tests have slashes in their names, which would otherwise create nested
  // directories.
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir =
      std::filesystem::path(base ? base : "/tmp/moldar-test") / "views" / (name + "-" + std::to_string(::getpid()));
  // Process ids are reused, so an earlier run may have left files here.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

void CreateNumberedFile(const std::string& path, int count, int16_t open_mode) {
  record::ErrorPolicy policy;
  record::KeyedFile f(path, &policy);
  f.AddKeySegment(1, 8, RM_KEY_EXTENDED_TYPE, RM_TYPE_STRING, 0);
  // Key positions count from 1: position 9 is the integer stored at d + 8, which is 21 for record
  // 3.
  f.AddKeySegment(9, 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_DESCENDING, RM_TYPE_INTEGER, 0);
  f.Create(0, kNumberedRecordLength, 1024, 0, 0);
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_EQ(f.Status(), 0) << "creating " << path;
  f.Open(open_mode, "");
  ASSERT_EQ(f.Status(), 0) << "opening " << path;
  for (int i = 1; i <= count; ++i) {
    uint8_t* d = f.DataBuffer();
    std::memset(d, ' ', kNumberedRecordLength);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", i);
    std::memcpy(d, digits, 8);
    record::StoreU32(d + 8, static_cast<uint32_t>(i * 7));
    const std::string text = "Record " + std::to_string(i);
    std::memcpy(d + 12, text.data(), text.size());
    f.SetRecordLength(kNumberedRecordLength);
    f.Insert();
    ASSERT_EQ(f.Status(), 0) << "inserting record " << i;
  }
  f.Close();
  ASSERT_EQ(f.Status(), 0);
}

// Lines too short to hold the eight digits give -1, which no record has.
int NumberOfLine(const std::string& line) { return line.size() >= 8 ? std::atoi(line.substr(0, 8).c_str()) : -1; }

}  // namespace moldar::views::testing
