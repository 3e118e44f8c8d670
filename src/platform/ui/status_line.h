// StatusLine: the row at the bottom of the screen with the keys that work
// now. It holds definitions, each for a range of help contexts, of items:
// "~Alt-X~ Exit" style texts (CP437, the ~ ~ part highlighted) with a key
// code and a command. The definition shown is the first whose range holds
// the help context of the view being run (checked at every idle step). An
// item without text is not drawn; its key is mapped all the same (F10 giving
// cmMenu, for instance).
//
// The program hands every key press to the status line before anything else
// (also during modal runs): a key code of an item of the current definition
// whose command is enabled becomes that command event in place. Mouse: a
// press on an item highlights it while the button is held; releasing on it
// gives its command. Items whose command is disabled are greyed and do
// nothing. A hint for the help context (Hint) is drawn after the items,
// behind a │; a hint too long for the room they leave takes the whole line
// instead (the items' keys still work, the mouse finds no item).
//
// Palette (6 entries, into the application's 2..7, like menus): normal,
// disabled, hot key, selected, selected disabled, selected hot key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace moldar::ui {

struct StatusItem {
  StatusItem() = default;
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  std::string text;  // CP437 with "~X~"; empty: the key is mapped but not shown
  uint16_t key_code = 0;
  uint16_t command = 0;
  std::unique_ptr<StatusItem> next;
};

struct StatusDef {
  StatusDef() = default;
  ~StatusDef();
  StatusDef(const StatusDef&) = delete;
  StatusDef& operator=(const StatusDef&) = delete;

  uint16_t min = 0;  // help contexts min..max (inclusive)
  uint16_t max = 0xFFFF;
  std::unique_ptr<StatusItem> items;
  std::unique_ptr<StatusDef> next;
};

std::unique_ptr<StatusItem> NewStatusKey(std::string text, uint16_t key_code, uint16_t command,
                                         std::unique_ptr<StatusItem> next = nullptr);
std::unique_ptr<StatusDef> NewStatusDef(uint16_t min, uint16_t max, std::unique_ptr<StatusItem> items,
                                        std::unique_ptr<StatusDef> next = nullptr);
// Chain b after the end of chain a; returns a (b when a is empty).
std::unique_ptr<StatusItem> operator+(std::unique_ptr<StatusItem> a, std::unique_ptr<StatusItem> b);
std::unique_ptr<StatusDef> operator+(std::unique_ptr<StatusDef> a, std::unique_ptr<StatusDef> b);

// Colour indices of the status line's palette.
enum StatusColor : uint8_t {
  kStatusNormal = 1,
  kStatusDisabled = 2,
  kStatusHotKey = 3,
  kStatusSelected = 4,
  kStatusSelectedDisabled = 5,
  kStatusSelectedHotKey = 6,
};

class StatusLine : public View {
 public:
  // bounds: normally the bottom row of the screen (the program's
  // InitStatusLine gets the whole screen: take its last row).
  StatusLine(const Rect& bounds, std::unique_ptr<StatusDef> defs);

  const StatusDef* Defs() const { return defs_.get(); }
  // Replaces the definitions and redraws.
  void SetDefs(std::unique_ptr<StatusDef> defs);
  // The definition shown now, or nullptr when none covers the help context.
  const StatusDef* CurrentDef() const { return current_def_; }
  uint16_t HelpContext() const { return help_ctx_shown_; }
  // Follows the help context of the view being run: picks the definition
  // and redraws when it changed. Called on every idle step (cmIdle).
  void Update();
  // The text drawn after the items for a help context (CP437); none by
  // default.
  virtual std::string Hint(uint16_t help_ctx) const;
  // The item drawn at column x (view coordinates), or nullptr.
  const StatusItem* ItemAt(int x) const;
  // Whether the hint of the help context shown takes the line.
  bool HintCoversItems() const;

  void Draw() override;
  void HandleEvent(Event& event) override;
  std::string_view GetPalette() const override;

 private:
  void SelectDef(uint16_t context);
  int ItemsWidth() const;
  void DrawSelected(const StatusItem* selected);

  std::unique_ptr<StatusDef> defs_;
  const StatusDef* current_def_ = nullptr;
  uint16_t help_ctx_shown_ = kNoHelpContext;
};

}  // namespace moldar::ui
