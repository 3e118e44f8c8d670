/*
 * Shows one menu level as a framed box and scrolls it when it is too small for all items. SizeFor
 * measures the menu, PlaceWithin fits that size into the limits, and ItemRect and Draw both map
 * items to rows through top_. KeepCurrentInView adjusts top_ whenever the highlight or the bounds
 * change. ExecMenu puts these steps together for a popup without a parent view.
 */
#include "platform/ui/menu_box.h"

#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/program.h"

namespace moldar::ui {

namespace {

constexpr char32_t kSubmenuMark = U'\u25BA';  // ►, CP437 0x10

// Columns an item needs between the margins.
int ItemWidth(const MenuItem& item) {
  // A separator is drawn across the whole box and asks for no width. "~O~pen..." with "Ctrl-O"
  // needs 7 + 2 + 6 = 15 columns.
  if (item.IsSeparator()) return 0;
  int w = CStrLenCp437(item.text);
  if (!item.key_text.empty())
    w += 2 + CStrLenCp437(item.key_text);
  else if (item.IsSubmenu())
    w += 2;
  return w;
}

}  // namespace

MenuBox::MenuBox(const Rect& bounds, Menu* menu, MenuView* parent) : MenuView(bounds, menu, parent) {
  SetState(StateFlag::kShadow, true);
}

Point MenuBox::SizeFor(const Menu& menu) {
  int widest = 0;
  int rows = 0;
  for (const MenuItem* p = menu.First(); p; p = p->next.get()) {
    widest = std::max(widest, ItemWidth(*p));
    ++rows;
  }
  // The four extra columns are a frame column and a blank on each side; the two extra rows are the
  // frame.
  return {widest + 4, rows + 2};
}

Rect MenuBox::PlaceWithin(Point where, Point size, const Rect& limits) {
  Rect r(where, where + size);
  // The far edge is corrected before the near one, so a box that is too large keeps its top-left
  // corner. With a right limit of 80, a box 10 wide at column 75 moves to 70.
  if (r.b.x > limits.b.x) r.Move(limits.b.x - r.b.x, 0);
  if (r.a.x < limits.a.x) r.Move(limits.a.x - r.a.x, 0);
  if (r.b.y > limits.b.y) r.Move(0, limits.b.y - r.b.y);
  if (r.a.y < limits.a.y) r.Move(0, limits.a.y - r.a.y);
  // A box larger than the limits is cut (its last rows or columns go).
  r.b.x = std::min(r.b.x, std::max(r.a.x, limits.b.x));
  // The inner max keeps the bottom from rising above the top.
  r.b.y = std::min(r.b.y, std::max(r.a.y, limits.b.y));
  return r;
}

Rect MenuBox::ItemRect(const MenuItem* item) const {
  int index = 0;
  for (const MenuItem* p = menu_->First(); p; p = p->next.get(), ++index) {
    if (p == item) {
      // Items scrolled out of view get an empty rectangle. With top_ 2, index 3 lies on row 2,
      // below the frame.
      if (index < top_ || index >= top_ + Rows()) return {};
      int row = 1 + index - top_;
      return {1, row, Size().x - 1, row + 1};
    }
  }
  return {};
}

void MenuBox::KeepCurrentInView() {
  int count = menu_->Count();
  int rows = Rows();
  // top_ may not leave unused rows at the end: 10 items in 4 rows allow at most 6.
  top_ = std::clamp(top_, 0, std::max(0, count - rows));
  if (!current_) return;
  int index = 0;
  for (const MenuItem* p = menu_->First(); p && p != current_; p = p->next.get()) ++index;
  if (index < top_) top_ = index;
  // Scrolls just far enough: index 7 in 4 rows gives top_ 4, showing 4 to 7.
  if (rows > 0 && index >= top_ + rows) top_ = index - rows + 1;
}

void MenuBox::CurrentChanged() { KeepCurrentInView(); }

void MenuBox::ChangeBounds(const Rect& bounds) {
  // The new size must be set first, because Rows reads it.
  SetBounds(bounds);
  KeepCurrentInView();
  DrawView();
}

Rect MenuBox::SubmenuBounds(const MenuItem* item, Point size) const {
  Rect limits = Owner() ? Owner()->GetExtent() : GetBounds();
  Rect r = ItemRect(item);
  // One row up for the submenu's frame, so its first item lines up with the item it opens from.
  int top = Origin().y + r.a.y - 1;
  int right_side = Origin().x + Size().x;
  // To the right of this box when it fits there, else to its left.
  int left = right_side + size.x <= limits.b.x ? right_side : Origin().x - size.x;
  return PlaceWithin({left, top}, size, limits);
}

void MenuBox::Draw() {
  int w = Size().x;
  int h = Size().y;
  if (w <= 0 || h <= 0) return;
  uint8_t frame = MapColor(kMenuNormal);
  DrawBuffer b(w);
  auto line = [&](char32_t left, char32_t mid, char32_t right) {
    b.MoveChar(0, mid, frame, w);
    b.PutChar(0, left);
    b.PutChar(w - 1, right);
  };
  int count = menu_->Count();
  line(U'┌', U'─', U'┐');
  if (top_ > 0 && w > 4) b.PutChar(w - 3, U'↑');
  WriteLine(0, 0, w, 1, b);
  const MenuItem* first = menu_->First();
  for (int i = 0; i < top_ && first; ++i) first = first->next.get();
  int y = 1;
  for (const MenuItem* p = first; p && y < h - 1; p = p->next.get(), ++y) {
    if (p->IsSeparator()) {
      line(U'├', U'─', U'┤');
    } else {
      uint16_t colors = ItemColors(p, p == current_);
      uint8_t normal = static_cast<uint8_t>(colors & 0xFF);
      b.MoveChar(0, U' ', normal, w);
      b.MoveCStrCp437(2, p->text, colors);
      if (!p->key_text.empty()) {
        int len = CStrLenCp437(p->key_text);
        b.MoveCp437(w - 2 - len, p->key_text, normal);
      } else if (p->IsSubmenu()) {
        b.MoveChar(w - 3, kSubmenuMark, normal, 1);
      }
      // The margin and frame columns are written last, because in a box cut narrow the text may
      // run over them.
      b.MoveChar(w - 2, U' ', normal, 1);
      b.MoveChar(0, U'│', frame, 1);
      b.MoveChar(w - 1, U'│', frame, 1);
    }
    WriteLine(0, y, w, 1, b);
  }
  // Fills the rows left over when the box is taller than its items need.
  for (; y < h - 1; ++y) {
    line(U'│', U' ', U'│');
    WriteLine(0, y, w, 1, b);
  }
  if (h > 1) {
    line(U'└', U'─', U'┘');
    if (top_ + Rows() < count && w > 4) b.PutChar(w - 3, U'↓');
    WriteLine(0, h - 1, w, 1, b);
  }
}

uint16_t ExecMenu(Menu& menu, Point where, Group* owner) {
  if (!owner) owner = Program::Current();
  if (!owner) return 0;
  UpdateDisabled(menu);
  // where is in screen coordinates, while the box's bounds are relative to the owner.
  Point local = where - owner->MakeGlobal({0, 0});
  // The box only borrows menu, and with no parent it is the root that key codes are searched from.
  MenuBox box(MenuBox::PlaceWithin(local, MenuBox::SizeFor(menu), owner->GetExtent()), &menu, nullptr);
  uint16_t command = owner->ExecView(&box);
  return command;
}

}  // namespace moldar::ui
