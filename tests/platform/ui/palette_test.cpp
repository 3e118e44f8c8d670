/*
 * Checks how a view's colour index becomes a screen attribute: each owner's palette turns the
 * index into one for the next owner, until the application's palette gives the attribute. Indices
 * count from 1 and palette entries from 0, so index n reads entry n - 1. Two small classes carry a
 * palette chosen by the test to build such chains; other tests cover the standard palettes and
 * switching, editing and resetting the application's own.
 */
#include "platform/ui/palette.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/group.h"
#include "support/headless_screen.h"

namespace moldar::ui {
namespace {

class PaletteGroup : public Group {
 public:
  PaletteGroup(const Rect& r, Palette p) : Group(r), palette_(std::move(p)) {}
  // Returns a view into palette_, not a copy, so it is valid only while the group lives and its
  // palette is unchanged.
  std::string_view GetPalette() const override { return palette_; }

 private:
  Palette palette_;
};

class PaletteView : public View {
 public:
  PaletteView(const Rect& r, Palette p) : View(r), palette_(std::move(p)) {}
  std::string_view GetPalette() const override { return palette_; }

 private:
  Palette palette_;
};

TEST(Palette, StandardPalettesHave63Entries) {
  for (PaletteKind k : {PaletteKind::kColor, PaletteKind::kBlackWhite, PaletteKind::kMonochrome})
    EXPECT_EQ(StandardAppPalette(k).size(), 63u);
  // The ranges lie end to end in the application's palette: blue from 8, cyan from 16, gray up to
  // 31, then the dialog's 32 entries from 32 to 63, the last valid index.
  EXPECT_EQ(WindowPaletteOf(WindowPalette::kBlue), MakePalette({8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(WindowPaletteOf(WindowPalette::kCyan)[0], 16);
  EXPECT_EQ(WindowPaletteOf(WindowPalette::kGray)[7], 31);
  EXPECT_EQ(DialogPalette().size(), 32u);
  EXPECT_EQ(DialogPalette()[0], 32);
  EXPECT_EQ(static_cast<uint8_t>(DialogPalette()[31]), 63);
}

// view -> window-like group -> desktop-like group -> application.
TEST(Palette, MapsThroughThreeOwnersToTheApplication) {
  term::HeadlessTerminal t(40, 10);
  testing::TestApp app(t, SteadyClock(), false);
  auto owned_outer = std::make_unique<PaletteGroup>(Rect(0, 0, 20, 8), MakePalette({40, 41, 63}));
  // The plain pointers are taken before Insert moves the ownership away; the application then
  // keeps the whole chain alive.
  auto* outer = owned_outer.get();
  auto owned_inner = std::make_unique<PaletteGroup>(Rect(1, 1, 10, 5), MakePalette({3, 1, 2, 9}));
  auto* inner = owned_inner.get();
  auto owned_leaf = std::make_unique<PaletteView>(Rect(0, 0, 2, 1), MakePalette({2, 4, 1}));
  auto* leaf = owned_leaf.get();
  app.Insert(std::move(owned_outer));
  outer->Insert(std::move(owned_inner));
  inner->Insert(std::move(owned_leaf));
  const Palette& app_pal = app.AppPalette();

  // Index 1 traced: the leaf's entry 0 is 2, the inner group's entry 1 is 1, the outer group's
  // entry 0 is 40, and the application's entry 39 is the attribute.
  struct Case {
    uint8_t index;
    uint8_t expected;
  } cases[] = {
      {1, static_cast<uint8_t>(app_pal[39])},  // leaf 1 -> inner 2 -> outer 1 -> app 40
      {2, kErrorAttr},                         // leaf 2 -> inner 4 -> 9: past outer's 3 entries
      {3, static_cast<uint8_t>(app_pal[62])},  // leaf 3 -> inner 1 -> outer 3 -> app 63
      {4, kErrorAttr},                         // past the leaf's palette
      {0, kErrorAttr},                         // index 0 is never valid
  };
  for (const auto& c : cases) EXPECT_EQ(leaf->MapColor(c.index), c.expected) << int(c.index);

  // GetColor maps two indices; a high index of 0 stays 0.
  EXPECT_EQ(leaf->GetColor(0x0301), (static_cast<uint8_t>(app_pal[62]) << 8) | static_cast<uint8_t>(app_pal[39]));
  // In 0x0301 the high byte is index 3 and the low byte index 1. Here the high byte is 0 and stays
  // 0, where MapColor(0) gives kErrorAttr.
  EXPECT_EQ(leaf->GetColor(0x0001), static_cast<uint8_t>(app_pal[39]));
}

TEST(Palette, ViewWithoutPalettePassesIndicesThrough) {
  term::HeadlessTerminal t(40, 10);
  testing::TestApp app(t, SteadyClock(), false);
  auto owned_g = std::make_unique<Group>(Rect(0, 0, 10, 5));
  auto* g = owned_g.get();
  auto owned_v = std::make_unique<View>(Rect(0, 0, 1, 1));
  auto* v = owned_v.get();
  app.Insert(std::move(owned_g));
  g->Insert(std::move(owned_v));
  // Neither the view nor the plain group has a palette, so index 8 reaches the application
  // unchanged and reads entry 7.
  EXPECT_EQ(v->MapColor(8), static_cast<uint8_t>(app.AppPalette()[7]));
  EXPECT_EQ(v->MapColor(64), kErrorAttr);  // past the application's 63
}

TEST(Palette, SwitchingKindChangesAttributesAndDisplayMode) {
  term::HeadlessTerminal t(40, 10);
  testing::TestApp app(t, SteadyClock(), false);
  app.Flush();
  // The test inserts no view, so this cell shows the background, drawn with the application's
  // first entry.
  uint8_t colour = testing::AttrAt(t, 5, 5);
  EXPECT_EQ(colour, static_cast<uint8_t>(StandardAppPalette(PaletteKind::kColor)[0]));
  app.SetPaletteKind(PaletteKind::kMonochrome);
  app.Flush();
  EXPECT_EQ(t.Mode(), term::DisplayMode::kMonochrome);
  EXPECT_EQ(testing::AttrAt(t, 5, 5), static_cast<uint8_t>(StandardAppPalette(PaletteKind::kMonochrome)[0]));
  // Each kind keeps its own edits until reset.
  app.AppPalette()[0] = 0x4E;
  // Writing to an entry changes only the data, so the screen must be redrawn before the flush; the
  // same holds after ResetPalette below. SetPaletteKind needs no such call.
  app.RedrawAll();
  app.Flush();
  EXPECT_EQ(testing::AttrAt(t, 5, 5), 0x4E);
  app.SetPaletteKind(PaletteKind::kColor);
  app.SetPaletteKind(PaletteKind::kMonochrome);
  app.Flush();
  EXPECT_EQ(testing::AttrAt(t, 5, 5), 0x4E);
  app.ResetPalette(PaletteKind::kMonochrome);
  app.RedrawAll();
  app.Flush();
  EXPECT_EQ(testing::AttrAt(t, 5, 5), static_cast<uint8_t>(StandardAppPalette(PaletteKind::kMonochrome)[0]));
}

}  // namespace
}  // namespace moldar::ui
