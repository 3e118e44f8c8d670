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

// The record manager's data pages: a 36-byte header, then one slot per
// record of 9 bytes (state, stamp) + 8 per key with duplicates + the record.
const Example kExamples[] = {
    {"Record100",
     100,
     0,
     {{512, 4, 40, "84.03"},
      {1024, 9, 7, "91.09"},
      {1536, 13, 83, "86.67"},
      {2048, 18, 50, "89.46"},
      {4096, 37, 27, "91.13"}},
     4096},
    {"Record200Dup2",
     200,
     2,
     {{512, 2, 26, "84.03"}, {1024, 4, 88, "80.97"}, {2560, 11, 49, "87.16"}, {4096, 18, 10, "88.67"}},
     4096},
    {"Record1", 1, 0, {{512, 47, 6, "9.87"}, {1536, 150, 0, "10.00"}, {4096, 406, 0, "10.00"}}, 1536},
    // A fixed part too long for any page: every row empty.
    {"Record4096", 4096, 0, AllRows(0, 0, "0.00", false), 512},
    {"Record1000Dup24",
     1000,
     24,
     {{512, 0, 0, "0.00"},
      {1024, 0, 0, "0.00"},
      {1536, 1, 299, "66.67"},
      {2560, 2, 122, "79.24"},
      {3584, 2, 1146, "56.37"},
      {4096, 3, 457, "73.89"}},
     2560},
    // The largest record that fills the smallest page exactly.
    {"Record467", 467, 0, {{512, 1, 0, "98.11"}}, 512},
    // Only the last page holds a record: the best is found past seven empty rows.
    {"Record4050", 4050, 0, {{3584, 0, 0, "0.00"}, {4096, 1, 1, "99.75"}}, 4096},
};

INSTANTIATE_TEST_SUITE_P(Examples, PageSizeExamples, ::testing::ValuesIn(kExamples),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(PageSizes, TiesGoToTheSmallerPage) {
  // 1-byte records fill exactly 10 % of the usable bytes of the 1536- and
  // the 4096-byte page (150 of 1500, 406 of 4060): the tie goes to 1536.
  const auto table = ComputePageSizes(1, 0);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->rows[2].percent_used, table->rows[7].percent_used);
  EXPECT_EQ(table->best_page_size, 1536);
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
