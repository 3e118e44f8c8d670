// ListViewer: a list of range items in one or more columns, the focused item
// highlighted, scrolled by a vertical (and optionally a horizontal) scroll
// bar. Subclasses give the text of each item with GetText.
//
// Keys: Up, Down (and Left, Right across columns), PgUp, PgDn, Home (first
// item shown), End (last item shown), Ctrl+PgUp (first item), Ctrl+PgDn
// (last item); Space selects the focused item. The mouse focuses the item
// under it (dragging follows), a double click selects it, the wheel scrolls.
// SelectItem broadcasts cmListItemSelected with the viewer as info to the
// owner. The scroll bars show while the viewer is active and visible.
//
// Palette (5 entries, into a dialog's 26, 26, 27, 28, 29): normal, inactive,
// focused, selected, divider. Text starts one column in from each column's
// left edge; the horizontal bar's value shifts it left.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace moldar::ui {

class ScrollBar;

class ListViewer : public View {
 public:
  ListViewer(const Rect& bounds, int num_cols, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar);

  int Range() const { return range_; }
  int Focused() const { return focused_; }
  int TopItem() const { return top_item_; }
  int NumCols() const { return num_cols_; }
  ScrollBar* HScrollBar() const { return h_scroll_bar_; }
  ScrollBar* VScrollBar() const { return v_scroll_bar_; }
  // Rows shown per column.
  int Rows() const { return Size().y; }

  // The number of items; the focus is kept within it.
  void SetRange(int range);
  void SetTopItem(int item);
  // Focuses an item and scrolls it into view (through the vertical bar when
  // there is one). Subclasses that announce the focus override it.
  virtual void FocusItem(int item);
  // FocusItem after clamping to 0..range-1.
  void FocusItemNum(int item);
  // Text of an item, at most max_len characters (UTF-8).
  virtual std::string GetText(int item, int max_len);
  virtual bool IsSelected(int item) const { return item == focused_; }
  // The default broadcasts cmListItemSelected to the owner.
  virtual void SelectItem(int item);

  void Draw() override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  void ChangeBounds(const Rect& bounds) override;
  std::string_view GetPalette() const override;

 protected:
  // Directly sets the top item and focus (for subclasses that move their
  // item indices, e.g. when cached items are shifted); redraws.
  void SetIndices(int top_item, int focused);

 private:
  void UpdateScrollBars();
  int ItemAt(Point local) const;

  ScrollBar* h_scroll_bar_;
  ScrollBar* v_scroll_bar_;
  int num_cols_;
  int top_item_ = 0;
  int focused_ = 0;
  int range_ = 0;
  bool moving_bar_ = false;
};

}  // namespace moldar::ui
