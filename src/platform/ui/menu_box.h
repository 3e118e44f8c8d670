// MenuBox: a drop-down or popup box showing one menu level in a single-line
// frame, with a shadow; what lay under it comes back when it closes. Items
// show their text with the hot key highlighted and their key text
// right-aligned; a submenu item ends in ►; separators are ─ lines joined to
// the frame (├───┤); items that cannot be chosen are greyed.
//
// Layout: the text starts two columns in from the left edge; the key text
// (or ►) ends two columns in from the right edge; the box is as wide as its
// widest item needs (text, two blanks, key text) plus those margins, and one
// row per item plus the frame rows. A box cut to fit a small screen scrolls
// to keep the highlighted item in view, with ↑ / ↓ in the frame while items
// lie beyond it.
#pragma once

#include <algorithm>

#include "platform/ui/menu_view.h"

namespace moldar::ui {

class Group;

class MenuBox : public MenuView {
 public:
  MenuBox(const Rect& bounds, Menu* menu, MenuView* parent);

  // The size a box for menu takes.
  static Point SizeFor(const Menu& menu);
  // Bounds of a box of this size with its top-left corner at where, moved
  // (left, then up) so that it stays within limits where it can.
  static Rect PlaceWithin(Point where, Point size, const Rect& limits);

  void Draw() override;
  void ChangeBounds(const Rect& bounds) override;
  // The index of the first item shown.
  int TopItem() const { return top_; }

 protected:
  Rect ItemRect(const MenuItem* item) const override;
  Rect SubmenuBounds(const MenuItem* item, Point size) const override;
  void CurrentChanged() override;

 private:
  int Rows() const { return std::max(0, Size().y - 2); }
  void KeepCurrentInView();

  int top_ = 0;
};

// Runs a popup box for menu modally with its top-left corner at where
// (screen coordinates), inside owner (the program when nullptr; give a group
// without a palette of its own, such as the program or the desktop).
// Returns the command chosen, 0 when the box was left without a choice.
uint16_t ExecMenu(Menu& menu, Point where, Group* owner = nullptr);

}  // namespace moldar::ui
