/*
 * Feeds the group and item names to two list viewers and tells the owner when the focus moves. The
 * broadcast carries only the list, so the owner asks it for Focused() or PaletteIndex() in return.
 */
#include "platform/ui/color_lists.h"

#include "platform/ui/group.h"
#include "platform/ui/text.h"

namespace moldar::ui {

namespace {
// Cuts by code points, so a multi-byte character is never split; a negative max_len means no
// limit.
std::string Cut(const std::string& utf8, int max_len) {
  std::u32string text = DecodeUtf8(utf8);
  if (max_len >= 0 && static_cast<int>(text.size()) > max_len) text.resize(static_cast<size_t>(max_len));
  return EncodeUtf8(text);
}
}  // namespace

ColorGroupList::ColorGroupList(const Rect& bounds, ScrollBar* v_scroll_bar, const std::vector<ColorGroup>& groups)
    : ListViewer(bounds, 1, nullptr, v_scroll_bar), groups_(groups) {
  SetRange(static_cast<int>(groups_.size()));
}

std::string ColorGroupList::GetText(int item, int max_len) {
  if (item < 0 || item >= static_cast<int>(groups_.size())) return {};
  return Cut(groups_[item].name, max_len);
}

void ColorGroupList::FocusItem(int item) {
  // The base class moves the focus first, because the owner reads Focused() while it handles the
  // broadcast.
  ListViewer::FocusItem(item);
  Message(Owner(), EventKind::kBroadcast, cmColorGroupFocused, this);
}

ColorItemList::ColorItemList(const Rect& bounds, ScrollBar* v_scroll_bar)
    : ListViewer(bounds, 1, nullptr, v_scroll_bar) {}

void ColorItemList::SetGroup(const ColorGroup* group, int focus) {
  // Only the pointer is kept: the group must stay alive and in place until the next SetGroup().
  group_ = group;
  SetRange(group_ ? static_cast<int>(group_->items.size()) : 0);
  // An empty list has no item to focus, so the broadcast is sent directly; the owner then gets 0
  // from PaletteIndex() and drops the entry it was editing.
  if (Range() > 0)
    FocusItemNum(focus);
  else
    Message(Owner(), EventKind::kBroadcast, cmColorItemFocused, this);
  DrawView();
}

uint8_t ColorItemList::PaletteIndex() const {
  if (!group_ || Focused() < 0 || Focused() >= static_cast<int>(group_->items.size())) return 0;
  return group_->items[static_cast<size_t>(Focused())].index;
}

std::string ColorItemList::GetText(int item, int max_len) {
  if (!group_ || item < 0 || item >= static_cast<int>(group_->items.size())) return {};
  return Cut(group_->items[static_cast<size_t>(item)].name, max_len);
}

void ColorItemList::FocusItem(int item) {
  ListViewer::FocusItem(item);
  Message(Owner(), EventKind::kBroadcast, cmColorItemFocused, this);
}

}  // namespace moldar::ui
