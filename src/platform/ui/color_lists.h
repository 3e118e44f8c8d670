// The two lists of the colour dialog: the groups, and the items of the
// focused group. Each announces a newly focused entry to its owner
// (cmColorGroupFocused, cmColorItemFocused; info: the list).
#pragma once

#include <vector>

#include "platform/ui/color_group.h"
#include "platform/ui/list_viewer.h"

namespace moldar::ui {

class ColorGroupList : public ListViewer {
 public:
  // groups must outlive the list.
  ColorGroupList(const Rect& bounds, ScrollBar* v_scroll_bar, const std::vector<ColorGroup>& groups);

  std::string GetText(int item, int max_len) override;
  void FocusItem(int item) override;

 private:
  const std::vector<ColorGroup>& groups_;
};

class ColorItemList : public ListViewer {
 public:
  ColorItemList(const Rect& bounds, ScrollBar* v_scroll_bar);

  // Shows the items of group (nullptr: none) with item focus focused.
  void SetGroup(const ColorGroup* group, int focus);
  // The palette index of the focused item, 0 when there is none.
  uint8_t PaletteIndex() const;

  std::string GetText(int item, int max_len) override;
  void FocusItem(int item) override;

 private:
  const ColorGroup* group_ = nullptr;
};

}  // namespace moldar::ui
