// ColorDialog: edits the attributes of the application palette. On the
// left the groups and the items of the focused group (the caller's
// ColorGroup list), on the right a foreground grid (16 colours), a
// background grid (8 colours) and a sample "Text " in the focused item's
// attribute; O~K~ and Cancel below. Choosing a colour changes the focused
// item's palette entry at once in the dialog's own copy of the palette;
// the caller takes that copy back after OK.
//
//   auto d = std::make_unique<ColorDialog>(groups);
//   d->SetWorkPalette(app.AppPalette());
//   if (app.ExecuteDialog(*d) != cmCancel) { app.AppPalette() = d->WorkPalette(); app.RedrawAll(); }
//
// The work palette holds kAppPaletteSize attribute bytes. The blink bit
// (0x80) of an entry is kept when its background changes.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/color_group.h"
#include "platform/ui/dialog.h"
#include "platform/ui/palette.h"

namespace moldar::ui {

class ColorGroupList;
class ColorItemList;
class ColorSelector;
class ColorDisplay;

class ColorDialog : public Dialog {
 public:
  // The title is "Colors"; palette_name (shown nowhere) is accepted for
  // callers that name the palette they edit.
  explicit ColorDialog(std::vector<ColorGroup> groups, std::string palette_name = {});

  const std::vector<ColorGroup>& Groups() const { return groups_; }
  // The palette being edited (starts as the running program's).
  const Palette& WorkPalette() const { return palette_; }
  void SetWorkPalette(const Palette& work_palette);
  // The palette entry being edited (1-based), 0 for none.
  uint8_t CurrentIndex() const { return current_index_; }

  ColorGroupList* GroupList() const { return group_list_; }
  ColorItemList* ItemList() const { return item_list_; }
  ColorSelector* Foreground() const { return foreground_; }
  ColorSelector* Background() const { return background_; }
  ColorDisplay* Display() const { return display_; }

  void HandleEvent(Event& event) override;

 private:
  void ShowGroup(int group);
  void ShowIndex(uint8_t index);
  void ChangeAttr(uint8_t keep_mask, uint8_t bits);

  std::vector<ColorGroup> groups_;
  std::vector<int> item_focus_;  // the focused item of every group
  Palette palette_;
  uint8_t current_index_ = 0;
  int current_group_ = -1;
  ColorGroupList* group_list_ = nullptr;
  ColorItemList* item_list_ = nullptr;
  ColorSelector* foreground_ = nullptr;
  ColorSelector* background_ = nullptr;
  ColorDisplay* display_ = nullptr;
};

}  // namespace moldar::ui
