// Desktop: the area between the menu bar and the status line that holds the
// windows, over its Background. It answers cmNext (bring the rearmost window
// to the front) and cmPrev (send the front window to the back), and arranges
// its tileable windows (OptionFlag::kTileable, visible) with Tile and Cascade.
#pragma once

#include "platform/ui/group.h"

namespace moldar::ui {

class Background;

class Desktop : public Group {
 public:
  explicit Desktop(const Rect& bounds);

  Background* GetBackground() const { return background_; }

  // Side by side, in columns of as equal a size as the count allows, within
  // r (desktop coordinates); the front window takes the top-left place.
  // Windows keep to their SizeLimits: there are no more columns than the
  // widest smallest width allows, and a window that cannot be as small as
  // its tile is moved in so that it stays within r wherever it can.
  void Tile(const Rect& r);
  // Stacked one cell down and right of each other within r, the front
  // window lowest and rightmost. A window whose size limits do not allow
  // the space left keeps its smallest size.
  void Cascade(const Rect& r);
  // The tileable windows, back to front.
  std::vector<View*> TileableViews() const;

  void HandleEvent(Event& event) override;

 private:
  Background* background_ = nullptr;
};

// The places Tile gives count windows in r (front window first); exposed
// for tests and for callers that want the layout without moving anything.
std::vector<Rect> TileRects(const Rect& r, int count);
// The same with no column narrower than min_width (one column at least).
std::vector<Rect> TileRects(const Rect& r, int count, int min_width);
std::vector<Rect> CascadeRects(const Rect& r, int count);

}  // namespace moldar::ui
