/*
 * Builds the controls of the colour dialog and turns their broadcasts into edits of a private
 * palette. Data runs in a chain: a focused group fills the item list, the focused item picks a
 * palette entry, and ShowIndex() spreads that entry over the two selectors and the sample. A
 * colour chosen in a selector runs back through ChangeAttr() into the entry. Loading a selector
 * uses SetColor(), which sends no broadcast, so showing an entry never writes to it.
 */
#include "platform/ui/color_dialog.h"

#include <cstring>

#include "platform/ui/button.h"
#include "platform/ui/color_lists.h"
#include "platform/ui/color_selector.h"
#include "platform/ui/label.h"
#include "platform/ui/program.h"
#include "platform/ui/scroll_bar.h"

namespace moldar::ui {

// Both lists look into groups_ (a reference and an element pointer), so it must not be resized or
// reassigned while the dialog lives.
ColorDialog::ColorDialog(std::vector<ColorGroup> groups, std::string /*palette_name*/)
    : Dialog(Rect(0, 0, 61, 18), "Colors"), groups_(std::move(groups)), item_focus_(groups_.size(), 0) {
  options |= OptionFlag::kCentered;
  Program* program = Program::Current();
  palette_ = program ? program->AppPalette() : StandardAppPalette(PaletteKind::kColor);
  palette_.resize(kAppPaletteSize, 0);

  auto* group_bar = Make<ScrollBar>(Rect(18, 3, 19, 14));
  group_list_ = Make<ColorGroupList>(Rect(3, 3, 18, 14), group_bar, groups_);
  Make<Label>(Rect(2, 2, 8, 3), "~G~roup", group_list_);

  auto* item_bar = Make<ScrollBar>(Rect(36, 3, 37, 14));
  item_list_ = Make<ColorItemList>(Rect(21, 3, 36, 14), item_bar);
  Make<Label>(Rect(20, 2, 25, 3), "~I~tem", item_list_);

  foreground_ = Make<ColorSelector>(Rect(40, 3, 52, 7), ColorSelector::Kind::kForeground);
  Make<Label>(Rect(39, 2, 52, 3), "~F~oreground", foreground_);
  background_ = Make<ColorSelector>(Rect(40, 9, 52, 11), ColorSelector::Kind::kBackground);
  Make<Label>(Rect(39, 8, 52, 9), "~B~ackground", background_);

  display_ = Make<ColorDisplay>(Rect(40, 12, 52, 14));

  Make<Button>(Rect(37, 15, 47, 17), "O~K~", cmOK, ButtonFlag::kDefault);
  Make<Button>(Rect(49, 15, 59, 17), "Cancel", cmCancel, ButtonFlag::kNormal);

  group_list_->Select();
  // Comes last because its broadcast leads to ShowGroup() and ShowIndex(), which use the item
  // list, the selectors and the sample.
  if (!groups_.empty()) group_list_->FocusItem(0);
}

void ColorDialog::SetWorkPalette(const Palette& work_palette) {
  palette_ = work_palette;
  palette_.resize(kAppPaletteSize, 0);
  ShowIndex(current_index_);
}

void ColorDialog::ShowGroup(int group) {
  if (group < 0 || group >= static_cast<int>(groups_.size())) {
    current_group_ = -1;
    item_list_->SetGroup(nullptr, 0);
    return;
  }
  // Set before SetGroup(), whose broadcast stores the focused item under current_group_; the other
  // order would overwrite the remembered item of the previous group.
  current_group_ = group;
  item_list_->SetGroup(&groups_[static_cast<size_t>(group)], item_focus_[static_cast<size_t>(group)]);
}

void ColorDialog::ShowIndex(uint8_t index) {
  // Entries count from 1, so 0 means none; the controls then keep their last colours, but
  // ChangeAttr() does nothing.
  if (index < 1 || index > palette_.size()) index = 0;
  current_index_ = index;
  if (index == 0) return;
  auto attr = static_cast<uint8_t>(palette_[index - 1]);
  foreground_->SetColor(attr & 0x0F);
  background_->SetColor((attr >> 4) & 0x07);
  display_->SetAttr(attr);
}

// Replaces only the bits outside keep_mask. With entry 0x9E, background 4 gives (0x9E & 0x8F) |
// 0x40 = 0xCE, and foreground 7 gives (0x9E & 0xF0) | 0x07 = 0x97.
void ColorDialog::ChangeAttr(uint8_t keep_mask, uint8_t bits) {
  if (current_index_ == 0) return;
  auto& entry = palette_[current_index_ - 1];
  auto attr = static_cast<uint8_t>((static_cast<uint8_t>(entry) & keep_mask) | bits);
  entry = static_cast<char>(attr);
  display_->SetAttr(attr);
}

void ColorDialog::HandleEvent(Event& event) {
  if (event.what == EventKind::kBroadcast) {
    void* info = event.message.info;
    switch (event.message.command) {
      case cmColorGroupFocused:
        if (info == group_list_) {
          ShowGroup(group_list_->Focused());
          ClearEvent(event);
          return;
        }
        break;
      case cmColorItemFocused:
        if (info == item_list_) {
          // Remembered so that coming back to this group focuses the same item again.
          if (current_group_ >= 0) item_focus_[static_cast<size_t>(current_group_)] = item_list_->Focused();
          ShowIndex(item_list_->PaletteIndex());
          ClearEvent(event);
          return;
        }
        break;
      case cmColorForegroundChanged:
        if (info == foreground_) {
          ChangeAttr(0xF0, static_cast<uint8_t>(foreground_->Color()));
          ClearEvent(event);
          return;
        }
        break;
      case cmColorBackgroundChanged:
        if (info == background_) {
          ChangeAttr(0x8F, static_cast<uint8_t>(background_->Color() << 4));
          ClearEvent(event);
          return;
        }
        break;
      default:
        break;
    }
  }
  Dialog::HandleEvent(event);
}

}  // namespace moldar::ui
