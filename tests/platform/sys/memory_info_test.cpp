/*
 * Checks reading the available memory from meminfo text and from the running system, and
 * shortening a byte count to a given column width.
 */
#include "platform/sys/memory_info.h"

#include <gtest/gtest.h>

namespace moldar::sys {
namespace {

TEST(MemoryInfo, ParsesMeminfo) {
  uint64_t bytes = 0;
  ASSERT_TRUE(
      ParseMemAvailable("MemTotal:       24680648 kB\nMemFree:        23864688 kB\n"
                        "MemAvailable:   24286304 kB\nBuffers: 10 kB\n",
                        bytes));
  EXPECT_EQ(bytes, 24286304ull * 1024);
  // Older kernels: free + buffers + cached.
  ASSERT_TRUE(ParseMemAvailable("MemFree: 100 kB\nBuffers: 20 kB\nCached: 3 kB\nSwapCached: 7 kB\n", bytes));
  // 100 + 20 + 3 = 123. SwapCached must not be taken for Cached, or the sum would be 130.
  EXPECT_EQ(bytes, 123ull * 1024);
  EXPECT_FALSE(ParseMemAvailable("", bytes));
  EXPECT_FALSE(ParseMemAvailable("MemAvailable: lots\n", bytes));
  EXPECT_FALSE(ParseMemAvailable("MemAvailable: 99999999999999999999999 kB\n", bytes));
}

TEST(MemoryInfo, ReadsTheSystemFigure) {
  uint64_t bytes = 0;
  ASSERT_TRUE(ReadMemAvailable(bytes));
  EXPECT_GT(bytes, 1024u * 1024u);
}

TEST(MemoryInfo, FigureFitsItsColumns) {
  struct Case {
    uint64_t bytes;
    int width;
    const char* text;
  };
  // Plain bytes are kept while they fit; otherwise the smallest unit that fits is used, rounded
  // down. 16 GiB is 16384M in six columns, but 16G in five.
  const Case cases[] = {
      {0, 6, "0"},
      {123456, 6, "123456"},
      {1000000, 6, "976K"},
      {999999999, 6, "953M"},  // 976562K would take 7 columns
      {17179869184ull, 6, "16384M"},
      {17179869184ull, 5, "16G"},
      {64000, 6, "64000"},
      {1ull << 50, 6, "1024T"},
      {UINT64_MAX, 6, "16777215T"},  // nothing fits: the largest unit anyway
      {1536, 3, "1K"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatMemoryFigure(c.bytes, c.width), c.text) << c.bytes << "/" << c.width;
}

}  // namespace
}  // namespace moldar::sys
