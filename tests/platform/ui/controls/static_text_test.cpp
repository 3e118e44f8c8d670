/*
 * Checks line breaking in two steps: WrapText alone, from a table of texts and widths, then a
 * StaticText in a dialog, whose cells show the same rules on screen. A leading \x03 centres a
 * paragraph, and the effect ends at the next carriage return.
 */
#include "platform/ui/static_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/text.h"
#include "support/controls_fixture.h"

namespace moldar::ui {
namespace {

struct WrapCase {
  const char* name;
  std::string text;
  int width;
  std::vector<std::pair<int, std::string>> lines;  // first column, text
};

TEST(WrapTextTest, BreaksCentresAndCuts) {
  // Some literals are split after \x03 because a hex escape takes every hex digit that follows, so
  // "\x03ab" would be a single escape. Centring rounds down: "centred" in 10 cells starts at (10 -
  // 7) / 2 = 1.
  const std::vector<WrapCase> cases = {
      {"empty", "", 10, {}},
      {"fits", "one two", 7, {{0, "one two"}}},
      {"breaks at the last blank that fits", "hello world again", 12, {{0, "hello world"}, {0, "again"}}},
      {"blank right after the width", "hello world", 5, {{0, "hello"}, {0, "world"}}},
      {"extra blanks at a break go", "one   two", 4, {{0, "one"}, {0, "two"}}},
      {"a long word is cut", "averyverylongword", 8, {{0, "averyver"}, {0, "ylongwor"}, {0, "d"}}},
      {"carriage return breaks", "abc\rdef", 10, {{0, "abc"}, {0, "def"}}},
      {"CR LF is one break", "a\r\nb", 10, {{0, "a"}, {0, "b"}}},
      {"empty paragraph", "a\r\rb", 10, {{0, "a"}, {0, ""}, {0, "b"}}},
      {"centred line",
       "\x03"
       "ab",
       6,
       {{2, "ab"}}},
      {"centring holds for the paragraph",
       "\x03"
       "centred paragraph here\rleft",
       10,
       {{1, "centred"}, {0, "paragraph"}, {3, "here"}, {0, "left"}}},
      {"each line counts its own characters",
       "\x03"
       "ä ö",
       5,
       {{1, "ä ö"}}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TextLine> got = WrapText(c.text, c.width);
    // Must stop the test on a mismatch, since the loop below indexes c.lines by the size of got.
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.lines[i].first) << "line " << i;
      EXPECT_EQ(EncodeUtf8(got[i].text), c.lines[i].second) << "line " << i;
    }
  }
}

using StaticTextTest = testing::ControlsTest;

TEST_F(StaticTextTest, DrawsItsLinesAndBlanksTheRest) {
  auto d = std::make_unique<Dialog>(Rect(0, 0, 30, 8), "");
  auto* text = d->Make<StaticText>(Rect(2, 1, 14, 5), "\x03Version 5.10\rNetwork");
  Show(std::move(d));
  EXPECT_EQ(Cells(2, 2, 12), "Version 5.10");
  EXPECT_EQ(Cells(2, 3, 12), "Network     ");
  EXPECT_EQ(Cells(2, 4, 12), std::string(12, ' '));
  EXPECT_EQ(Attr(2, 2), DialogAttr(6));
  // The new text has one line instead of two, so the second row must be blanked or "Network" would
  // stay visible. "OK" starts at (12 - 2) / 2 = 5.
  text->SetText("\x03OK");
  app_.Flush();
  EXPECT_EQ(Cells(2, 2, 12), "     OK     ");
  EXPECT_EQ(Cells(2, 3, 12), std::string(12, ' '));
}

}  // namespace
}  // namespace moldar::ui
