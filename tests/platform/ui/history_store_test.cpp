#include "platform/ui/history_store.h"

#include <gtest/gtest.h>

#include <string>

namespace moldar::ui {
namespace {

TEST(HistoryStore, KeepsEntriesPerIdOldestFirstWithoutDuplicates) {
  HistoryStore h;
  h.Add(1, "a.dat");
  h.Add(2, "owner");
  h.Add(1, "b.dat");
  h.Add(1, "a.dat");  // moves to the newest place
  h.Add(1, "");       // ignored
  ASSERT_EQ(h.Count(1), 2u);
  EXPECT_EQ(h.Entry(1, 0), "b.dat");
  EXPECT_EQ(h.Entry(1, 1), "a.dat");
  EXPECT_EQ(h.Entry(1, 2), "");
  EXPECT_EQ(h.Count(2), 1u);
  EXPECT_EQ(h.Count(3), 0u);
  EXPECT_EQ(h.Used(), (5 + 2) * 2 + (5 + 2));
}

TEST(HistoryStore, DropsTheOldestEntriesOfAnyIdAt2048Bytes) {
  HistoryStore h;
  ASSERT_EQ(h.Capacity(), 2048u);
  // 100-byte texts cost 102 bytes: 20 fit (2040), the 21st pushes out the first.
  auto text = [](int i) { return std::string(97, 'x') + std::to_string(100 + i); };
  for (int i = 0; i < 20; ++i) h.Add(static_cast<uint8_t>(1 + i % 2), text(i));
  EXPECT_EQ(h.Used(), 2040u);
  EXPECT_EQ(h.Count(1) + h.Count(2), 20u);
  h.Add(3, text(20));
  EXPECT_EQ(h.Count(1), 9u);  // text(0), the oldest of id 1, went
  EXPECT_EQ(h.Entry(1, 0), text(2));
  EXPECT_EQ(h.Count(2), 10u);
  EXPECT_EQ(h.Count(3), 1u);
  EXPECT_LE(h.Used(), 2048u);
  // A big entry pushes out as many as it needs.
  h.Add(4, std::string(250, 'y'));
  EXPECT_LE(h.Used(), 2048u);
  EXPECT_EQ(h.Count(4), 1u);
  EXPECT_EQ(h.Count(1) + h.Count(2) + h.Count(3), 17u);  // 2040 - 3 * 102 + 252 = 1986
}

TEST(HistoryStore, TextsThatCannotFitAreRefusedAndLongOnesCut) {
  HistoryStore small(10);
  small.Add(1, "12345678");  // 8 + 2 = 10 fits exactly
  EXPECT_EQ(small.Count(1), 1u);
  small.Add(1, "123456789");  // 11 never fits: the store is left alone
  EXPECT_EQ(small.Count(1), 1u);
  EXPECT_EQ(small.Entry(1, 0), "12345678");
  HistoryStore h;
  h.Add(1, std::string(300, 'z'));
  EXPECT_EQ(h.Entry(1, 0).size(), 255u);
  // 254 ASCII bytes then a two-byte character: the cut drops it whole.
  h.Add(2, std::string(254, 'a') + "\xC3\xA9" + "tail");
  EXPECT_EQ(h.Entry(2, 0), std::string(254, 'a'));
  h.SetCapacity(100);
  EXPECT_EQ(h.Count(1), 0u);
  EXPECT_EQ(h.Used(), 0u);
}

}  // namespace
}  // namespace moldar::ui
