// The cursor table of a buffer pane and the position arithmetic, on their own.
#include "views/pane_cursor.h"

#include <gtest/gtest.h>

#include "platform/text/pc_keys.h"

namespace moldar::views {
namespace {

using namespace moldar::text;

// The last two arguments are cells per row and cells per byte, so 40 / 2 and 20 / 1 both mean 20
// bytes a row. A partly filled row counts as a whole one: 16384 / 20 = 819.2 gives 820, and an
// empty buffer has no rows.
TEST(PaneArithmetic, RowLimitsAndPositions) {
  EXPECT_EQ(PaneRowLimit(30, 40, 2), 2);
  EXPECT_EQ(PaneRowLimit(30, 20, 1), 2);
  EXPECT_EQ(PaneRowLimit(16384, 40, 2), 820);
  EXPECT_EQ(PaneRowLimit(64000, 40, 2), 3200);
  EXPECT_EQ(PaneRowLimit(64000, 20, 1), 3200);
  EXPECT_EQ(PaneRowLimit(65535, 40, 2), 3277);
  EXPECT_EQ(PaneRowLimit(0, 40, 2), 0);

  // Both nibble cells of a hex byte give that byte.
  EXPECT_EQ(PanePosition(0, 0, 0, 40, 2), 0u);
  EXPECT_EQ(PanePosition(0, 1, 0, 40, 2), 0u);
  EXPECT_EQ(PanePosition(0, 2, 0, 40, 2), 1u);
  EXPECT_EQ(PanePosition(0, 39, 0, 40, 2), 19u);
  EXPECT_EQ(PanePosition(0, 0, 1, 40, 2), 20u);
  EXPECT_EQ(PanePosition(0, 19, 0, 20, 1), 19u);
  // The last cell of the last page of a 16384-byte buffer lies past its end.
  EXPECT_EQ(PanePosition(805, 39, 14, 40, 2), 16399u);
  // (805 + 14) × 20 + 19 = 16399, though the last byte is at 16383: the arithmetic does not clip,
  // so the result needs a check against the size before it serves as an index.
  EXPECT_EQ(PanePosition(805, 19, 14, 20, 1), 16399u);
  // Large buffers do not overflow 16 bits.
  EXPECT_EQ(PanePosition(3185, 39, 14, 40, 2), 63999u);
}

// One key press: from holds the top row, then x and y within the pane; x and y below are the cell
// expected afterwards.
struct StepCase {
  const char* name;
  uint16_t key;
  PaneCursor from;
  PaneShape shape;
  // The new top row; nullopt means no scroll is asked for, which differs from a scroll to the
  // current top, as PgDnShortBuffer expects.
  std::optional<int> scroll_to;
  int x;
  int y;
};

class CursorTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(CursorTable, Step) {
  const StepCase& c = GetParam();
  const CursorStep step = CursorStepFor(c.key, c.from, c.shape);
  EXPECT_TRUE(step.handled);
  EXPECT_EQ(step.scroll_to, c.scroll_to);
  EXPECT_EQ(step.x, c.x);
  EXPECT_EQ(step.y, c.y);
}

// The highest top row is 820 − 15 = 805, which the end cases below rely on.
constexpr PaneShape kHex{40, 15, 820};  // 16384 bytes, 15 rows shown
// Fewer data rows than pane rows: the top stays at 0, yet the cursor may enter the rows below the
// data.
constexpr PaneShape kShort{40, 4, 2};   // 30 bytes in a 4-row pane

// A page is the 15 rows shown: PgUp takes the top from 40 to 25 and keeps the cursor. From 10 less
// than a page is left, so the top stops at 0 and the cursor jumps to row 0.
INSTANTIATE_TEST_SUITE_P(
    Keys, CursorTable,
    ::testing::Values(StepCase{"UpInside", kKeyUp, {10, 3, 5}, kHex, std::nullopt, 3, 4},
                      StepCase{"UpOnTopRowScrolls", kKeyUp, {10, 3, 0}, kHex, 9, 3, 0},
                      StepCase{"DownInside", kKeyDown, {0, 3, 5}, kHex, std::nullopt, 3, 6},
                      StepCase{"DownOnLastRowScrolls", kKeyDown, {0, 3, 14}, kHex, 1, 3, 14},
                      StepCase{"DownIntoDotRows", kKeyDown, {0, 0, 1}, kShort, std::nullopt, 0, 2},
                      StepCase{"LeftInside", kKeyLeft, {0, 5, 2}, kHex, std::nullopt, 4, 2},
                      StepCase{"LeftWrapsToRowAbove", kKeyLeft, {0, 0, 2}, kHex, std::nullopt, 39, 1},
                      StepCase{"LeftOnFirstCellScrolls", kKeyLeft, {7, 0, 0}, kHex, 6, 39, 0},
                      StepCase{"LeftAtVeryStartStays", kKeyLeft, {0, 0, 0}, kHex, std::nullopt, 0, 0},
                      StepCase{"RightInside", kKeyRight, {0, 5, 2}, kHex, std::nullopt, 6, 2},
                      StepCase{"RightWrapsToNextRow", kKeyRight, {0, 39, 2}, kHex, std::nullopt, 0, 3},
                      StepCase{"RightOnLastCellScrolls", kKeyRight, {0, 39, 14}, kHex, 1, 0, 14},
                      StepCase{"RightAtVeryEndStays", kKeyRight, {805, 39, 14}, kHex, std::nullopt, 39, 14},
                      StepCase{"PgUpKeepsCursor", kKeyPgUp, {40, 3, 7}, kHex, 25, 3, 7},
                      StepCase{"PgUpNearTopGoesToRow0", kKeyPgUp, {10, 3, 7}, kHex, 0, 3, 0},
                      StepCase{"PgDnKeepsCursor", kKeyPgDn, {0, 3, 7}, kHex, 15, 3, 7},
                      StepCase{"PgDnNearEndGoesToLastRow", kKeyPgDn, {805, 3, 7}, kHex, 805, 3, 14},
                      StepCase{"PgDnShortBuffer", kKeyPgDn, {0, 3, 1}, kShort, 0, 3, 3},
                      StepCase{"CtrlPgUp", kKeyCtrlPgUp, {300, 17, 9}, kHex, 0, 0, 0},
                      StepCase{"CtrlPgDn", kKeyCtrlPgDn, {0, 17, 9}, kHex, 805, 39, 14},
                      StepCase{"CtrlPgDnShortBuffer", kKeyCtrlPgDn, {0, 0, 0}, kShort, 0, 39, 3}),
    [](const ::testing::TestParamInfo<StepCase>& param_info) { return std::string(param_info.param.name); });

// Only the handled flag is compared; the position returned with a refused key is left open.
TEST(CursorTableKeys, OtherKeysAreNotCursorKeys) {
  for (uint16_t key :
       {uint16_t{kKeyHome}, uint16_t{kKeyEnd}, uint16_t{kKeyTab}, uint16_t{kKeyEnter}, uint16_t{0x1E41}}) {
    EXPECT_FALSE(CursorStepFor(key, {0, 0, 0}, kHex).handled) << std::hex << key;
  }
}

}  // namespace
}  // namespace moldar::views
