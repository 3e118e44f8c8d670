/*
 * Checks how text becomes coloured cells in a DrawBuffer, and the decoding and hot key helpers for
 * such text. Later writes replace only the cells they touch, so several tests build on what
 * earlier calls left.
 */
#include "platform/ui/draw_buffer.h"

#include <gtest/gtest.h>

#include "platform/ui/text.h"

namespace moldar::ui {
namespace {

TEST(DrawBuffer, HotKeyTextUsesTwoAttributesAndDropsTheTildes) {
  DrawBuffer b(12);
  b.MoveChar(0, U'.', 0x07, 12);
  // The high byte, 0x4E, colours the text between tildes and the low byte, 0x70, the rest. The
  // result counts cells written, 4, without the tildes.
  int n = b.MoveCStr(1, "E~x~it", 0x4E70);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(b.Text(), ".Exit.......");
  EXPECT_EQ(b[1].attr, 0x70);
  EXPECT_EQ(b[2].attr, 0x4E);
  EXPECT_EQ(b[3].attr, 0x70);
  EXPECT_EQ(b[5].attr, 0x07);
}

TEST(DrawBuffer, Cp437BytesBecomeTheirGlyphsAndUtf8StaysAsIs) {
  DrawBuffer b(8);
  b.MoveCp437(0, "\xF0\xFB\xC4\xCD\x18\x19\x01", 0x07);
  EXPECT_EQ(b.Text(), "≡√─═↑↓☺\x20");
  b.MoveUtf8(0, "Grüße", 0x1F);
  EXPECT_EQ(b.Text(), "Grüße↓☺ ");
  b.MoveCStrCp437(0, "~\xF0~ A", 0x0102);
  EXPECT_EQ(b.Text(), "≡ Aße↓☺ ");
  EXPECT_EQ(b[0].attr, 0x01);
  EXPECT_EQ(b[1].attr, 0x02);
}

TEST(DrawBuffer, WritesOutsideAreCut) {
  DrawBuffer b(4);
  // Covers cells -2 to 0, so only cell 0 is written.
  b.MoveChar(-2, U'a', 1, 3);
  b.MoveUtf8(3, "xyz", 2);
  EXPECT_EQ(b.Text(), "a  x");
  b.PutAttribute(-5, 9, 100);
  EXPECT_EQ(b[3].attr, 9);
  b.PutChar(2, U'q', 10);
  EXPECT_EQ(b.Text(), "a qq");
}

TEST(Text, Utf8DecodingAndHotKeys) {
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x82\xAC"), (std::u32string{U'a', U'é', U'€'}));
  EXPECT_EQ(DecodeUtf8("\xC3"), std::u32string{U'\uFFFD'});
  EXPECT_EQ(DecodeUtf8("\xC0\xAF"), (std::u32string{U'\uFFFD', U'\uFFFD'}));  // overlong
  EXPECT_EQ(Utf8Width("Grüße"), 5);
  EXPECT_EQ(CStrLen("File~n~ame"), 8);
  // The hot key comes back in upper case, and as 0 when the text has no tildes.
  EXPECT_EQ(HotKey("File~n~ame"), U'N');
  EXPECT_EQ(HotKey("~A~bout..."), U'A');
  EXPECT_EQ(HotKey("Create..."), 0u);
  EXPECT_EQ(EncodeUtf8(U"√x"), "√x");
}

}  // namespace
}  // namespace moldar::ui
