/*
 * Builds keyed record files on disk for tests through record::KeyedFile: each maker adds the key
 * segments, calls Create, and fails the running test on a nonzero status. The filling makers then
 * open the file, write each record into the object's data buffer, set its length, and Insert it.
 * Segment positions count from 1 while buffer offsets count from 0.
 */
#include "support/record_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "record/error_policy.h"

namespace moldar::test_support {

void CreateRecordFile(const std::string& path, uint16_t record_length, const std::vector<TestSegment>& segments,
                      uint16_t file_flags) {
  record::KeyedFile f(path, nullptr);
  for (const TestSegment& s : segments) f.AddKeySegment(s.position, s.length, s.flags, s.type, 0);
  f.Create(file_flags, record_length, 1024, 0, 0);
  ASSERT_EQ(f.Status(), 0) << "creating " << path;
}

std::string MakeTestFile(const std::string& dir, const std::string& name, int keys, int records) {
  const std::string path = dir + "/" + name;
  std::vector<TestSegment> segments;
  // Key k starts at 1 + 4k: k = 2 gives position 9, bytes 9 to 12. Five keys fill the 20-byte
  // record. Duplicates are allowed because the record text repeats after 1000 records.
  for (int k = 0; k < keys; ++k) segments.push_back({static_cast<uint16_t>(1 + 4 * k), 4, RM_KEY_DUPLICATES, 0});
  CreateRecordFile(path, 20, segments);
  record::KeyedFile f(path, nullptr);
  f.Open(0, "");
  EXPECT_EQ(f.Status(), 0) << "opening " << path;
  for (int r = 0; r < records; ++r) {
    char text[16];
    // The remainder keeps the text at four characters, one key's width: r = 1005 gives "R005".
    std::snprintf(text, sizeof text, "R%03d", r % 1000);
    uint8_t* data = f.DataBuffer();
    for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(text[i % 4]);
    f.SetDataLength(20);
    f.Insert();
    EXPECT_EQ(f.Status(), 0) << "inserting " << text;
  }
  f.Close();
  return path;
}

void CreateNumberedFile(const std::string& path, int count, int16_t open_mode) {
  record::ErrorPolicy policy;
  record::KeyedFile f(path, &policy);
  f.AddKeySegment(1, 8, RM_KEY_EXTENDED_TYPE, RM_TYPE_STRING, 0);
  f.AddKeySegment(9, 4, RM_KEY_EXTENDED_TYPE | RM_KEY_DUPLICATES | RM_KEY_DESCENDING, RM_TYPE_INTEGER, 0);
  f.Create(0, kNumberedRecordLength, 1024, 0, 0);
  ASSERT_EQ(f.Status(), 0) << "creating " << path;
  f.Open(open_mode, "");
  ASSERT_EQ(f.Status(), 0) << "opening " << path;
  for (int i = 1; i <= count; ++i) {
    uint8_t* d = f.DataBuffer();
    std::memset(d, ' ', kNumberedRecordLength);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", i);
    std::memcpy(d, digits, 8);
    // Offset 8 is position 9, where key 1 starts; record 3 stores 21.
    record::StoreU32(d + 8, static_cast<uint32_t>(i * 7));
    const std::string text = "Record " + std::to_string(i);
    // Copied without a terminator, so the spaces set above remain as padding.
    std::memcpy(d + 12, text.data(), text.size());
    f.SetRecordLength(kNumberedRecordLength);
    f.Insert();
    ASSERT_EQ(f.Status(), 0) << "inserting record " << i;
  }
  f.Close();
  ASSERT_EQ(f.Status(), 0);
}

// "00000042 ..." gives 42; a line shorter than eight characters gives -1.
int NumberOfLine(const std::string& line) { return line.size() >= 8 ? std::atoi(line.substr(0, 8).c_str()) : -1; }

}  // namespace moldar::test_support
