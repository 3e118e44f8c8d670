// MenuView: what menu bars and menu boxes share. A menu view shows one level
// of a menu (menu.h) and, while it runs modally (Execute), lets the user pick
// an item with the keyboard or the mouse. Opening a submenu runs a MenuBox
// for it modally in the same owner, so a menu session is a chain of views,
// each the parent of the next; the deepest one reads the events.
//
// Keys in a box: Up and Down move (wrapping, skipping separators and items
// that cannot be chosen), Home/PgUp and End/PgDn go to the first and last
// item, Enter or the hot-key letter chooses the item (or opens its submenu),
// Right opens a submenu, Esc closes the box, Left closes a submenu box. In a
// box under the bar, Left and Right move the bar to its neighbour menu, which
// drops down in its place, and Alt+letter opens the bar's menu of that letter.
// The key code of any item of the whole menu tree chooses that item. A
// command that arrives meanwhile (a status-line key) closes every level and
// is handled after them; cmMenu just closes them.
//
// Mouse: a press on an item highlights it (a submenu opens), moving with the
// button held follows the items (across the bar's titles and into submenus),
// a release on an item chooses it. A press outside every level closes them.
//
// Palette (6 entries, into the application's 2..7): normal, disabled, hot
// key, selected, selected disabled, selected hot key.
#pragma once

#include <memory>

#include "platform/ui/menu.h"
#include "platform/ui/view.h"

namespace moldar::ui {

// Colour indices of a menu view's palette.
enum MenuColor : uint8_t {
  kMenuNormal = 1,
  kMenuDisabled = 2,
  kMenuHotKey = 3,
  kMenuSelected = 4,
  kMenuSelectedDisabled = 5,
  kMenuSelectedHotKey = 6,
};

class MenuView : public View {
 public:
  // menu is not owned (a menu bar owns its tree itself); nullptr gives an
  // empty menu.
  MenuView(const Rect& bounds, Menu* menu, MenuView* parent);

  Menu* GetMenu() const { return menu_; }
  MenuView* ParentMenu() const { return parent_; }
  // The highlighted item, or nullptr.
  MenuItem* Current() const { return current_; }
  // The menu of the outermost level of this session (the bar's, or the
  // popup box's).
  Menu* RootMenu() const;

  // Runs this level until an item is chosen or the level is left; returns
  // the chosen command, 0 for none. Run through Group::ExecView.
  uint16_t Execute() override;
  // The help context of the highlighted item (of the deepest level that has
  // one), else the view's own.
  uint16_t GetHelpCtx() const override;
  // cmCommandSetChanged: item states are refreshed and the view redrawn.
  void HandleEvent(Event& event) override;
  std::string_view GetPalette() const override;

  // The box a submenu item of this level opens, made by NewSubView and
  // placed by SubmenuBounds.
  virtual std::unique_ptr<MenuView> NewSubView(const Rect& bounds, Menu* menu, MenuView* parent);

 protected:
  // How a level's run ended.
  enum class Exit : uint8_t {
    kNone,      // still running
    kChosen,    // result_ holds the command
    kEscape,    // this level closed; the parent stays
    kCloseAll,  // every level closes
    kHandBack,  // the parent handles handed_ (a key or mouse event for it)
  };

  virtual bool IsBar() const { return false; }
  // Where item is drawn (view coordinates); empty when it is not shown.
  virtual Rect ItemRect(const MenuItem* item) const = 0;
  // The bounds (owner coordinates) of the box of a submenu item of this
  // level, given the box's size; kept within the owner.
  virtual Rect SubmenuBounds(const MenuItem* item, Point size) const = 0;

  MenuItem* ItemAt(Point local) const;
  // The first/last selectable item, or the next one in a direction from
  // current_ (wrapping).
  MenuItem* FirstSelectable() const;
  MenuItem* LastSelectable() const;
  MenuItem* NextSelectable(int direction) const;
  // The item a level starts on: the menu's default when selectable, else
  // the first selectable one.
  MenuItem* InitialItem() const;
  // The attributes for an item's text: normal in the low byte, hot key in
  // the high byte.
  uint16_t ItemColors(const MenuItem* item, bool selected) const;
  // Called when current_ changed, before the view is redrawn.
  virtual void CurrentChanged() {}

  Menu* menu_;
  MenuView* parent_;
  MenuItem* current_ = nullptr;
  // Bar: the current title's box is shown (opened again after its box
  // handed an event back). Box: open the current submenu once.
  bool dropped_ = false;
  bool running_ = false;
  // An event to handle before reading the next one.
  Event pending_;
  bool has_pending_ = false;
  bool pending_from_child_ = false;

 private:
  void RunSubmenu();
  void OnKey(const Event& event, bool from_child);
  void OnBarKey(const Event& event, bool from_child);
  void OnBoxKey(const Event& event, bool from_child);
  void OnMouse(const Event& event, bool from_child);
  void MouseOutside(const Event& event);
  void Activate(MenuItem* item);
  void Choose(MenuItem* item);
  void HandBack(const Event& event);
  void Finish(Exit exit);
  void SetCurrent(MenuItem* item);
  // The nearest enclosing level that contains the global point, or nullptr.
  MenuView* AncestorAt(Point where) const;
  MenuView* RootView();

  std::unique_ptr<Menu> fallback_;  // an empty menu when none was given
  Exit exit_ = Exit::kNone;
  uint16_t result_ = 0;
  MenuItem* chosen_ = nullptr;
  Event handed_;
};

// The hot-key byte Alt plus a key stands for: the letter or digit of an
// Alt code ('X' for Alt-X), 0xF0 (the system menu's ≡) for Alt+Space; 0 for
// other keys.
uint8_t AltHotKey(uint16_t key_code, uint8_t shift);

}  // namespace moldar::ui
