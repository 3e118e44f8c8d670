// Page size rows, the best page size and the table's lines.
#include "dialogs/page_size_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace moldar::dialogs {
namespace {

// One expected row, and its line laid under the heading's columns.
struct Expected {
  uint16_t page_size;
  uint16_t per_page;
  uint16_t bytes_left;
  const char* percent;  // two decimals, as shown
};

struct Example {
  const char* name;
  int32_t record_size;
  int32_t duplicate_keys;
  std::vector<Expected> rows;  // rows checked (by page size)
  uint16_t best;
};

void PrintTo(const Example& e, std::ostream* os) { *os << e.name; }

std::string Line(const Expected& e) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "  %4u        %4u       %4u       %6s", e.page_size, e.per_page, e.bytes_left,
                e.percent);
  return buffer;
}

class PageSizeExamples : public ::testing::TestWithParam<Example> {};

TEST_P(PageSizeExamples, RowsAndBest) {
  const Example& e = GetParam();
  const auto table = ComputePageSizes(e.record_size, e.duplicate_keys);
  ASSERT_TRUE(table.has_value());
  for (size_t i = 0; i < table->rows.size(); ++i) {
    EXPECT_EQ(table->rows[i].page_size, 512 * (i + 1));
  }
  for (const Expected& x : e.rows) {
    const PageSizeRow& row = table->rows[x.page_size / 512 - 1];
    EXPECT_EQ(row.records_per_page, x.per_page) << x.page_size;
    EXPECT_EQ(row.bytes_left, x.bytes_left) << x.page_size;
    EXPECT_EQ(PageSizeRowLine(row), Line(x)) << x.page_size;
  }
  EXPECT_EQ(table->best_page_size, e.best);
  EXPECT_EQ(BestPageSizeLine(table->best_page_size), "Best page size is " + std::to_string(e.best) + " Bytes");
}

std::vector<Expected> AllRows(uint16_t per_page_at512, uint16_t left, const char* percent, bool scale) {
  std::vector<Expected> rows;
  for (uint16_t i = 1; i <= 8; ++i) {
    rows.push_back(
        {static_cast<uint16_t>(512 * i), static_cast<uint16_t>(scale ? 512 * i - 6 : per_page_at512), left, percent});
  }
  return rows;
}

const Example kExamples[] = {
    {"Record100", 100, 0, {{512, 5, 6, "98.81"}, {1024, 10, 18, "98.23"}, {4096, 40, 90, "97.80"}}, 512},
    {"Record200Dup2",
     200,
     2,
     {{512, 2, 90, "81.63"}, {1024, 5, 2, "99.80"}, {2048, 10, 26, "98.72"}, {4096, 20, 74, "98.18"}},
     1024},
    {"Record1", 1, 0, AllRows(0, 0, "100.00", true), 512},
    {"Record4096", 4096, 0, AllRows(0, 0, "0.00", false), 512},
    {"Record1000Dup24",
     1000,
     24,
     {{512, 0, 0, "0.00"},
      {1024, 0, 0, "0.00"},
      {1536, 1, 338, "74.74"},
      {2560, 2, 362, "84.67"},
      {3584, 3, 386, "88.60"},
      {4096, 3, 898, "76.96"}},
     3584},
    // The largest record that fits the smallest usable page exactly.
    {"Record314Dup24", 314, 24, {{512, 1, 0, "100.00"}, {1024, 2, 198, "76.03"}, {3072, 9, 48, "98.33"}}, 512},
    // Only the last page holds a record: the best is found past seven empty rows.
    {"Record4090", 4090, 0, {{3584, 0, 0, "0.00"}, {4096, 1, 0, "100.00"}}, 4096},
};

INSTANTIATE_TEST_SUITE_P(Examples, PageSizeExamples, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PageSizes, TiesGoToTheSmallerPage) {
  // 2 bytes fill every page (every usable size is even): a tie everywhere.
  const auto table = ComputePageSizes(2, 0);
  ASSERT_TRUE(table.has_value());
  for (const PageSizeRow& row : table->rows) EXPECT_EQ(row.percent_used, 100.0);
  EXPECT_EQ(table->best_page_size, 512);
  // 10 bytes: of the usable sizes only 1530 (1536) and 4090 (4096) are
  // multiples of 10; the tie between those two goes to 1536.
  const auto tens = ComputePageSizes(10, 0);
  ASSERT_TRUE(tens.has_value());
  EXPECT_EQ(tens->rows[2].bytes_left, 0);
  EXPECT_EQ(tens->rows[7].bytes_left, 0);
  EXPECT_EQ(tens->best_page_size, 1536);
}

TEST(PageSizes, RefusesValuesOutsideTheirLimits) {
  EXPECT_FALSE(ComputePageSizes(0, 0).has_value());
  EXPECT_FALSE(ComputePageSizes(-5, 0).has_value());
  EXPECT_FALSE(ComputePageSizes(4097, 0).has_value());
  EXPECT_FALSE(ComputePageSizes(100, -1).has_value());
  EXPECT_FALSE(ComputePageSizes(100, 25).has_value());
  EXPECT_TRUE(ComputePageSizes(4096, 24).has_value());
}

TEST(PageSizes, HeadingAndRule) {
  EXPECT_EQ(std::string(kPageSizeHeading), "Page Size   Per Page   Bytes Left   % Used");
  EXPECT_EQ(std::string(kPageSizeHeading).size(), 42u);
  EXPECT_EQ(PageSizeRule(), std::string(45, '\xC4'));
}

TEST(PageSizes, LineColumnsLineUpWithTheHeading) {
  const std::string heading = kPageSizeHeading;
  const std::string line = PageSizeRowLine({4096, 40, 90, 4000.0 / 4090 * 100});
  ASSERT_EQ(line.size(), 42u);
  EXPECT_EQ(line.substr(2, 4), "4096");   // under "Page Size"
  EXPECT_EQ(line.substr(14, 4), "  40");  // under "Per Page"
  EXPECT_EQ(line.substr(25, 4), "  90");  // under "Bytes Left"
  EXPECT_EQ(line.substr(36, 6), " 97.80");
  EXPECT_EQ(heading.substr(36, 6), "% Used");
}

}  // namespace
}  // namespace moldar::dialogs
