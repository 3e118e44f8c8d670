/*
 * Lays out items in columns filled from top to bottom and lets mouse, arrows and hot keys move
 * among them and press them. ColumnWidth underlies both drawing and hit-testing, so a click finds
 * the item shown there. The current item is sel_, kept apart from value_. Derived classes decide
 * through Press and Mark what the value means, and through Box and MarkChar how it looks.
 */
#include "platform/ui/cluster.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/label.h"
#include "platform/ui/text.h"

namespace moldar::ui {

Cluster::Cluster(const Rect& bounds, std::vector<std::string> items) : View(bounds), items_(std::move(items)) {
  options |= OptionFlag::kSelectable | OptionFlag::kFirstClick | OptionFlag::kPreProcess | OptionFlag::kPostProcess;
  ShowCursor();
}

std::string_view Cluster::GetPalette() const {
  static const Palette p = MakePalette({16, 17, 18, 18, 31});
  return p;
}

void Cluster::SetValue(uint16_t value) {
  value_ = value;
  DrawView();
}

// --- Layout -------------------------------------------------------------------

int Cluster::ColumnWidth(int column) const {
  // The 6 extra columns are a blank, a three-character box, a blank before the text and one after
  // it.
  int width = 0;
  for (int i = column * Rows(); i < Count() && i < (column + 1) * Rows(); ++i)
    width = std::max(width, CStrLen(items_[i]) + 6);
  return width;
}

int Cluster::ColumnX(int item) const {
  int x = 0;
  // With 3 rows, item 4 is in column 1 and so starts at the width of column 0.
  for (int c = 0; c < item / Rows(); ++c) x += ColumnWidth(c);
  return x;
}

int Cluster::ItemAt(Point local) const {
  if (local.y < 0 || local.y >= Rows() || local.x < 0) return -1;
  int x = 0;
  for (int c = 0; c * Rows() < Count(); ++c) {
    int w = ColumnWidth(c);
    if (local.x < x + w) {
      int item = c * Rows() + local.y;
      // The last column may be short: with 5 items in 3 rows, its bottom cell would be item 5,
      // which gives -1.
      return item < Count() ? item : -1;
    }
    x += w;
  }
  return -1;
}

// --- Drawing ---------------------------------------------------------------------

void Cluster::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  bool disabled = GetState(StateFlag::kDisabled);
  bool focused = GetState(StateFlag::kFocused);
  // Low byte for the text, high byte for the hot key, as palette entries.
  uint16_t normal = disabled ? GetColor(0x0505) : GetColor(0x0301);
  uint16_t selected = disabled ? normal : GetColor(0x0402);
  std::u32string_view box = Box();
  for (int y = 0; y < h; ++y) {
    DrawBuffer b(w);
    b.MoveChar(0, U' ', static_cast<uint8_t>(normal & 0xFF), w);
    // Neighbours in a row are Rows() apart: with 3 rows, row 1 shows items 1, 4, 7.
    for (int item = y; item < Count(); item += Rows()) {
      int x = ColumnX(item);
      uint16_t colors = (focused && item == sel_) ? selected : normal;
      uint8_t attr = static_cast<uint8_t>(colors & 0xFF);
      b.MoveChar(x, U' ', attr, ColumnWidth(item / Rows()));
      for (size_t k = 0; k < box.size(); ++k) b.MoveChar(x + 1 + static_cast<int>(k), box[k], attr, 1);
      if (Mark(item)) b.MoveChar(x + 2, MarkChar(), attr, 1);
      b.MoveCStr(x + 5, items_[item], colors);
    }
    WriteLine(0, y, w, 1, b);
  }
  // The cursor goes to the column where MarkChar is drawn.
  if (sel_ < Count()) SetCursor(ColumnX(sel_) + 2, sel_ % Rows());
}

void Cluster::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  if (old != State() && (state & (StateFlag::kFocused | StateFlag::kDisabled))) DrawView();
}

// --- Events ------------------------------------------------------------------------

void Cluster::FocusItem(int item) {
  if (item < 0 || item >= Count()) return;
  sel_ = item;
  DrawView();
}

void Cluster::PressItem(int item) {
  FocusItem(item);
  Press(item);
  // Press may change the value without drawing, as CheckBoxes::Press does, so the new mark needs
  // this redraw.
  DrawView();
}

void Cluster::HandleEvent(Event& event) {
  View::HandleEvent(event);
  if (Count() == 0) return;
  switch (event.what) {
    case EventKind::kMouseDown: {
      int item = ItemAt(MakeLocal(event.mouse.where));
      // Waits for the drag to end; the item under the press must also be under the release, so
      // sliding to another item presses neither.
      while (MouseEvent(event, EventKind::kMouseMove | EventKind::kMouseAuto)) {
      }
      if (item >= 0 && ItemAt(MakeLocal(event.mouse.where)) == item && GetState(StateFlag::kSelected)) PressItem(item);
      ClearEvent(event);
      break;
    }
    case EventKind::kKeyDown: {
      Phase phase = Owner() ? Owner()->CurrentPhase() : Phase::kFocused;
      bool focused = GetState(StateFlag::kFocused) && phase == Phase::kFocused;
      if (focused) {
        int n = Count();
        int next = -1;
        switch (CtrlToArrow(event.key.code)) {
          case kKeyUp:
            // Adding n keeps the remainder from going negative: from item 0 of 5, 4 % 5 gives item
            // 4.
            next = (sel_ + n - 1) % n;
            break;
          case kKeyDown:
            next = (sel_ + 1) % n;
            break;
          case kKeyLeft:
            // Left from the first column goes to the last item, and Right past the end goes to
            // item 0. With 5 items in 3 rows, Left from 1 gives 4 and Right from 2 gives 0.
            next = sel_ - Rows() >= 0 ? sel_ - Rows() : n - 1;
            break;
          case kKeyRight:
            next = sel_ + Rows() < n ? sel_ + Rows() : 0;
            break;
          default:
            break;
        }
        if (next >= 0) {
          FocusItem(next);
          MovedTo(next);
          // FocusItem drew before MovedTo ran, so this redraw shows anything MovedTo changed.
          DrawView();
          ClearEvent(event);
          return;
        }
        if (event.key.code == kKeySpace) {
          PressItem(sel_);
          ClearEvent(event);
          return;
        }
      }
      // While another view has the focus, a hot key without Alt waits for the post-process phase,
      // so that view can take the letter first.
      bool plain = focused || phase == Phase::kPostProcess;
      for (int i = 0; i < Count(); ++i) {
        if (!IsHotKey(event, items_[i], plain)) continue;
        // The item is pressed only if the cluster can take the focus, but a matching key is used
        // up either way.
        if (!GetState(StateFlag::kDisabled) && Focus()) PressItem(i);
        ClearEvent(event);
        return;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace moldar::ui
