/*
 * Computes window layouts as plain rectangles and applies them to the desktop's visible, tileable
 * children, and cycles the windows on cmNext and cmPrev. The layouts list the front window first
 * while TileableViews() lists it last, so Tile() and Cascade() pair the two in opposite order.
 */
#include "platform/ui/desktop.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/background.h"

namespace moldar::ui {

Desktop::Desktop(const Rect& bounds) : Group(bounds) {
  grow_mode = GrowFlag::kHiX | GrowFlag::kHiY;
  // The background is the first child and stays rearmost; cmPrev sends windows to just in front of
  // it.
  background_ = Make<Background>(GetExtent());
}

std::vector<View*> Desktop::TileableViews() const {
  std::vector<View*> out;
  for (View* v : Children())
    if ((v->options & OptionFlag::kTileable) && (v->State() & StateFlag::kVisible)) out.push_back(v);
  return out;
}

std::vector<Rect> TileRects(const Rect& r, int count) { return TileRects(r, count, 1); }

std::vector<Rect> TileRects(const Rect& r, int count, int min_width) {
  std::vector<Rect> out;
  if (count <= 0) return out;
  // The smallest cols with cols * cols >= count; the two loops correct any rounding of the square
  // root.
  int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  while (cols * cols < count) ++cols;
  while (cols > 1 && (cols - 1) * (cols - 1) >= count) --cols;
  if (min_width > 0) cols = std::max(1, std::min(cols, r.Width() / min_width));
  // The last extra columns get one more row: 5 windows in 3 columns make 1, 2 and 2 rows.
  int base = count / cols, extra = count % cols;
  int w = r.Width(), h = r.Height();
  for (int c = 0; c < cols; ++c) {
    int rows = base + (c >= cols - extra ? 1 : 0);
    // Each edge is computed from the whole width, so neighbours share it and no cells are lost: 80
    // cells in 3 columns split at 26 and 53.
    int x0 = r.a.x + c * w / cols, x1 = r.a.x + (c + 1) * w / cols;
    for (int k = 0; k < rows; ++k) {
      int y0 = r.a.y + k * h / rows, y1 = r.a.y + (k + 1) * h / rows;
      out.emplace_back(x0, y0, x1, y1);
    }
  }
  return out;
}

std::vector<Rect> CascadeRects(const Rect& r, int count) {
  std::vector<Rect> out;
  for (int i = 0; i < count; ++i) {
    int offset = count - 1 - i;  // the front window is the most indented
    out.emplace_back(r.a.x + offset, r.a.y + offset, r.b.x, r.b.y);
  }
  return out;
}

void Desktop::Tile(const Rect& r) {
  std::vector<View*> views = TileableViews();
  // One column width has to suit every window, so the largest of the minimum widths decides.
  int min_width = 1;
  for (View* v : views) {
    Point min, max;
    v->SizeLimits(min, max);
    min_width = std::max(min_width, min.x);
  }
  std::vector<Rect> rects = TileRects(r, static_cast<int>(views.size()), min_width);
  Lock();
  for (size_t i = 0; i < views.size(); ++i) {
    View* v = views[views.size() - 1 - i];
    Point min, max;
    v->SizeLimits(min, max);
    Rect place = rects[i];
    const Point size{std::max(min.x, std::min(place.Width(), max.x)), std::max(min.y, std::min(place.Height(), max.y))};
    // A window larger than its tile keeps within r: moved left and up.
    place.a.x = std::max(r.a.x, std::min(place.a.x, r.b.x - size.x));
    // The outer max wins, so a window taller than r starts at its top and overhangs the bottom.
    place.a.y = std::max(r.a.y, std::min(place.a.y, r.b.y - size.y));
    place.b = place.a + size;
    v->Locate(place);
  }
  Unlock();
}

void Desktop::Cascade(const Rect& r) {
  std::vector<View*> views = TileableViews();
  std::vector<Rect> rects = CascadeRects(r, static_cast<int>(views.size()));
  Lock();
  for (size_t i = 0; i < views.size(); ++i) views[views.size() - 1 - i]->Locate(rects[i]);
  Unlock();
}

void Desktop::HandleEvent(Event& event) {
  // The children go first; a command one of them has cleared is no longer a kCommand below.
  Group::HandleEvent(event);
  if (event.what != EventKind::kCommand) return;
  switch (event.message.command) {
    case cmNext:
      if (Current() && Current() != background_) FocusNext(false);
      ClearEvent(event);
      break;
    case cmPrev:
      // The current view gives up the focus by moving back, so Valid() may refuse; the command is
      // cleared either way.
      if (Current() && Current() != background_ && Valid(cmReleasedFocus)) Current()->PutInFrontOf(background_);
      ClearEvent(event);
      break;
    default:
      break;
  }
}

}  // namespace moldar::ui
