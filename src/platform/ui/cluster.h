// Cluster: a group of items with marks, laid out in columns as tall as the
// view (item i is in column i / height, row i % height). Each column is as
// wide as its longest item plus 6: a blank, the three-cell box, a blank,
// the text ("~X~" hot key) and a blank. RadioButtons and CheckBoxes derive
// from it and say what the marks mean.
//
// While focused, the focused item's row is highlighted and the cursor sits
// in its box. Keys: Up and Down move the focus (wrapping), Left and Right
// move it a column; Space presses the focused item; Alt plus an item's hot
// key anywhere in the dialog (the plain hot key while the cluster has the
// focus, or when the focused control does not take the key) focuses the
// cluster and presses that item. A click released on the item it pressed
// focuses and presses it.
//
// Its value is one 16-bit number (Value(), SetValue(); the meaning is the
// derived class's).
//
// Palette (5 entries, into a dialog's 16, 17, 18, 18, 31): normal, focused
// item, hot key, hot key of the focused item, disabled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace moldar::ui {

class Cluster : public View {
 public:
  // items are UTF-8 with "~X~" markup.
  Cluster(const Rect& bounds, std::vector<std::string> items);

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Item(int i) const { return items_[i]; }
  // The focused item.
  int Sel() const { return sel_; }
  uint16_t Value() const { return value_; }
  virtual void SetValue(uint16_t value);

  // Whether item shows its mark.
  virtual bool Mark(int item) const = 0;
  // The item is pressed (Space, hot key, click).
  virtual void Press(int item) = 0;
  // The focus moved to item with the arrow keys.
  virtual void MovedTo(int item) { (void)item; }

  void Draw() override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  std::string_view GetPalette() const override;

  // The item at a local position, or -1.
  int ItemAt(Point local) const;
  // First column of the column holding item.
  int ColumnX(int item) const;

 protected:
  // The three cells of an item's box ("( )", "[ ]") and its mark.
  virtual std::u32string_view Box() const = 0;
  virtual char32_t MarkChar() const = 0;
  void FocusItem(int item);

  uint16_t value_ = 0;

 private:
  int Rows() const { return std::max(1, Size().y); }
  int ColumnWidth(int column) const;
  void PressItem(int item);

  std::vector<std::string> items_;
  int sel_ = 0;
};

}  // namespace moldar::ui
