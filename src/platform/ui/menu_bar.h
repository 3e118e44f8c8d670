// MenuBar: the row of menu titles at the top of the screen. It owns its
// menu tree. Titles are drawn from column 1, each as a blank, its text and a
// blank; the highlighted title shows while the bar is in use.
//
// The bar sees keys and commands before the focused view (OptionFlag::kPreProcess):
// Alt plus a title's hot key drops that menu (Alt+Space the system menu ≡,
// whose title is CP437 0xF0 in hot-key marks); F10 or the command cmMenu
// makes the bar current without dropping a menu (Left/Right move, Enter or
// Down drop, Esc leaves); a mouse press on a title drops its menu. The key
// code of any enabled item of the tree (Ctrl-O 0x180F, Alt-X 0x2D00, ...)
// is turned into that item's command from anywhere, with no menu open. A
// chosen command is put into the program's event queue, so it goes through
// the whole view tree, menu bar first.
//
// When the command set changes (cmCommandSetChanged) every item's disabled
// state is refreshed from it and the bar redrawn; so is the tree when a menu
// is opened.
#pragma once

#include <memory>

#include "platform/ui/menu_view.h"

namespace moldar::ui {

class MenuBar : public MenuView {
 public:
  // bounds: normally the top row of the screen (the program's InitMenuBar
  // gets the whole screen: take its first row).
  MenuBar(const Rect& bounds, std::unique_ptr<Menu> menu);

  // The tree, for finding and changing items (menu.h).
  Menu& Tree() { return *menu_; }
  // Replaces the tree (no menu may be open) and redraws.
  void SetTree(std::unique_ptr<Menu> menu);
  // The column after the last title (the titles' width, from column 0).
  int TitlesEnd() const;

  void Draw() override;
  void HandleEvent(Event& event) override;

 protected:
  bool IsBar() const override { return true; }
  Rect ItemRect(const MenuItem* item) const override;
  Rect SubmenuBounds(const MenuItem* item, Point size) const override;

 private:
  // Runs the bar modally and queues the chosen command.
  void Run();

  std::unique_ptr<Menu> tree_;
};

}  // namespace moldar::ui
