// Drawing: palettes, the write functions and the clipping of what a view
// writes against its owners and the views in front of it.
#include <algorithm>

#include "platform/term/screen_buffer.h"
#include "platform/ui/group.h"
#include "platform/ui/internal.h"
#include "platform/ui/program.h"
#include "platform/ui/view.h"

namespace moldar::ui {

// --- Clipping -------------------------------------------------------------
//
// A run of cells in some view's coordinates is taken up the owner chain.
// At each owner it is cut to the owner's clip rectangle, and split around
// every visible sibling in front of the view it came from: cells under such
// a sibling are dropped, cells in the sibling's shadow are marked shadowed.
// At the top the remaining cells are screen cells.

namespace {

// Run of cells [x0, x1) on row y of `view`'s coordinates, already cut to the
// view itself: cut to its owner's clip rectangle and on through the owner
// (or out to the screen from the top).
void ToOwner(const View* view, int y, int x0, int x1, int base, bool shadow, const SpanSink& out);

// Run of cells [x0, x1) on row y of group g's coordinates, coming from the
// child at index `from` - 1 (siblings from index `from` are in front).
// base is the index (relative to the original run) of cell x0.
void ClipInGroup(const Group* g, size_t from, int y, int x0, int x1, int base, bool shadow, const SpanSink& out) {
  if (x0 >= x1) return;
  const auto& children = g->Children();
  for (size_t i = from; i < children.size(); ++i) {
    const View* s = children[i];
    if (!(s->State() & StateFlag::kVisible)) continue;
    Rect b = s->GetBounds();
    // On this row the sibling covers [b0, b1) and shadows [s0, s1); the two
    // never overlap.
    int b0 = 0, b1 = 0, s0 = 0, s1 = 0;
    if (y >= b.a.y && y < b.b.y) {
      b0 = b.a.x;
      b1 = b.b.x;
    }
    if (s->State() & StateFlag::kShadow) {
      if (y >= b.a.y + 1 && y < b.b.y) {
        s0 = b.b.x;
        s1 = b.b.x + 2;
      } else if (y == b.b.y && b.a.y < b.b.y) {
        s0 = b.a.x + 2;
        s1 = b.b.x + 2;
      }
    }
    bool hits_body = b0 < b1 && std::max(x0, b0) < std::min(x1, b1);
    bool hits_shadow = s0 < s1 && std::max(x0, s0) < std::min(x1, s1);
    if (!hits_body && !hits_shadow) continue;
    // Walk the run in pieces between the cut points.
    int cuts[6] = {
        x0, x1, std::clamp(b0, x0, x1), std::clamp(b1, x0, x1), std::clamp(s0, x0, x1), std::clamp(s1, x0, x1)};
    std::sort(cuts, cuts + 6);
    for (int k = 0; k + 1 < 6; ++k) {
      int p0 = cuts[k], p1 = cuts[k + 1];
      if (p0 >= p1) continue;
      if (p0 >= b0 && p1 <= b1 && b0 < b1) continue;  // covered
      bool in_shadow = s0 < s1 && p0 >= s0 && p1 <= s1;
      ClipInGroup(g, i + 1, y, p0, p1, base + (p0 - x0), shadow || in_shadow, out);
    }
    return;
  }
  // Visible within g: on to g's owner.
  ToOwner(g, y, x0, x1, base, shadow, out);
}

void ToOwner(const View* view, int y, int x0, int x1, int base, bool shadow, const SpanSink& out) {
  const Group* up = view->Owner();
  if (!up) {
    out(x0, y, base, base + (x1 - x0), shadow);
    return;
  }
  Point o = view->Origin();
  int gx0 = x0 + o.x, gx1 = x1 + o.x, gy = y + o.y;
  Rect clip = up->ClipRect();
  if (gy < clip.a.y || gy >= clip.b.y) return;
  int c0 = std::max(gx0, clip.a.x), c1 = std::min(gx1, clip.b.x);
  if (c0 >= c1) return;
  ClipInGroup(up, static_cast<size_t>(up->IndexOf(view) + 1), gy, c0, c1, base + (c0 - gx0), shadow, out);
}

}  // namespace

void VisibleSpans(const View* view, int y, int x0, int x1, const SpanSink& out) {
  if (!view->Exposed()) return;
  Point s = view->Size();
  if (y < 0 || y >= s.y) return;
  int base = 0;
  if (x0 < 0) {
    base = -x0;
    x0 = 0;
  }
  x1 = std::min(x1, s.x);
  if (x0 >= x1) return;
  ToOwner(view, y, x0, x1, base, false, out);
}

Group* OutermostLocked(const View* view) {
  Group* found = nullptr;
  if (auto* g = dynamic_cast<const Group*>(view); g && g->Locked()) found = const_cast<Group*>(g);
  for (Group* g = view->Owner(); g; g = g->Owner())
    if (g->Locked()) found = g;
  return found;
}

term::ScreenBuffer* View::DrawTarget() const {
  const View* top = this;
  while (top->owner_) top = top->owner_;
  auto* program = dynamic_cast<const Program*>(top);
  return program ? const_cast<term::ScreenBuffer*>(&program->Screen()) : nullptr;
}

void View::WriteCells(int x, int y, const term::Cell* cells, int count) {
  if (count <= 0 || !Exposed()) return;
  term::ScreenBuffer* screen = DrawTarget();
  if (!screen) return;
  VisibleSpans(this, y, x, x + count, [&](int gx, int gy, int first, int last, bool shadowed) {
    for (int i = first; i < last; ++i) {
      int sx = gx + (i - first);
      if (!screen->Contains(sx, gy)) continue;
      term::Cell c = cells[i];
      if (shadowed) c.attr = kShadowAttr;
      screen->At(sx, gy) = c;
    }
  });
}

// --- Drawing ---------------------------------------------------------------

void View::Draw() {
  DrawBuffer b(size_.x);
  b.MoveChar(0, U' ', MapColor(1), size_.x);
  WriteLine(0, 0, size_.x, size_.y, b);
}

void View::DrawView() {
  if (!Exposed()) return;
  if (Group* locked = OutermostLocked(this)) {
    locked->redraw_pending_ = true;
    return;
  }
  Draw();
  ResetCursor();
}

uint8_t View::MapColor(uint8_t index) const {
  if (index == 0) return kErrorAttr;
  unsigned color = index;
  for (const View* v = this; v; v = v->owner_) {
    std::string_view p = v->GetPalette();
    if (p.empty()) continue;
    if (color == 0 || color > p.size()) return kErrorAttr;
    color = static_cast<uint8_t>(p[color - 1]);
    if (color == 0 && v->owner_) return kErrorAttr;
  }
  return static_cast<uint8_t>(color);
}

uint16_t View::GetColor(uint16_t indices) const {
  uint16_t result = MapColor(static_cast<uint8_t>(indices & 0xFF));
  uint8_t hi = static_cast<uint8_t>(indices >> 8);
  if (hi) result |= static_cast<uint16_t>(MapColor(hi) << 8);
  return result;
}

void View::WriteLine(int x, int y, int w, int h, const DrawBuffer& buffer) {
  w = std::min(w, buffer.Width());
  for (int r = 0; r < h; ++r) WriteCells(x, y + r, buffer.Data(), w);
}

void View::WriteBuf(int x, int y, int w, int h, const DrawBuffer& buffer) {
  if (w <= 0) return;
  for (int r = 0; r < h && (r + 1) * w <= buffer.Width(); ++r) WriteCells(x, y + r, buffer.Data() + r * w, w);
}

void View::WriteBuf(int x, int y, int w, int h, const term::Cell* cells) {
  if (w <= 0 || !cells) return;
  for (int r = 0; r < h; ++r) WriteCells(x, y + r, cells + static_cast<size_t>(r) * w, w);
}

void View::WriteChar(int x, int y, char32_t ch, uint8_t color, int count) {
  if (count <= 0) return;
  DrawBuffer b(count);
  b.MoveChar(0, ch, MapColor(color), count);
  WriteCells(x, y, b.Data(), count);
}

void View::WriteStr(int x, int y, std::string_view cp437, uint8_t color) {
  DrawBuffer b(static_cast<int>(cp437.size()));
  int n = b.MoveCp437(0, cp437, MapColor(color));
  WriteCells(x, y, b.Data(), n);
}

void View::WriteUtf8(int x, int y, std::string_view utf8, uint8_t color) {
  DrawBuffer b(static_cast<int>(utf8.size()));
  int n = b.MoveUtf8(0, utf8, MapColor(color));
  WriteCells(x, y, b.Data(), std::min(n, b.Width()));
}

}  // namespace moldar::ui
