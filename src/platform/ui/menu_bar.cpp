/*
 * Draws a row of menu titles and turns key presses, mouse presses and cmMenu into modal menu runs
 * or queued commands. HandleEvent prepares current_, dropped_ and pending_, which the inherited
 * Execute loop reads to decide how to begin, and Run then executes the bar through its owner and
 * queues the result. Drawing, hit testing and submenu placement share ItemRect, so they agree on
 * where a title lies.
 */
#include "platform/ui/menu_bar.h"

#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/menu_box.h"

namespace moldar::ui {

// The base is constructed first and takes the raw pointer before tree_ takes ownership; the move
// does not change the menu's address.
MenuBar::MenuBar(const Rect& bounds, std::unique_ptr<Menu> menu)
    : MenuView(bounds, menu ? menu.get() : nullptr, nullptr), tree_(std::move(menu)) {
  grow_mode = GrowFlag::kHiX;
  options |= OptionFlag::kPreProcess;
  UpdateDisabled(*menu_);
}

void MenuBar::SetTree(std::unique_ptr<Menu> menu) {
  // During a run current_ and the open boxes point into the old tree, so the call is ignored and
  // the new menu is freed.
  if (running_) return;
  tree_ = menu ? std::move(menu) : std::make_unique<Menu>();
  menu_ = tree_.get();
  current_ = nullptr;
  UpdateDisabled(*menu_);
  DrawView();
}

int MenuBar::TitlesEnd() const {
  int x = 1;
  // Each title takes its text and two blanks: "~F~ile" and "~W~indow" give 1 + 6 + 8 = 15.
  for (const MenuItem* p = menu_->First(); p; p = p->next.get()) x += CStrLenCp437(p->text) + 2;
  return x;
}

Rect MenuBar::ItemRect(const MenuItem* item) const {
  int x = 1;
  for (const MenuItem* p = menu_->First(); p; p = p->next.get()) {
    int w = CStrLenCp437(p->text) + 2;
    // A title that does not fit whole gets an empty rectangle, as do those after it, so it is
    // neither drawn nor hit.
    if (x + w > Size().x) return {};
    if (p == item) return {x, 0, x + w, 1};
    x += w;
  }
  return {};
}

Rect MenuBar::SubmenuBounds(const MenuItem* item, Point size) const {
  Rect limits = Owner() ? Owner()->GetExtent() : GetBounds();
  Rect r = ItemRect(item);
  return MenuBox::PlaceWithin({Origin().x + r.a.x, Origin().y + Size().y}, size, limits);
}

void MenuBar::Draw() {
  int w = Size().x;
  if (w <= 0 || Size().y <= 0) return;
  DrawBuffer b(w);
  b.MoveChar(0, U' ', MapColor(kMenuNormal), w);
  for (const MenuItem* p = menu_->First(); p; p = p->next.get()) {
    Rect r = ItemRect(p);
    if (r.Empty()) break;
    uint16_t colors = ItemColors(p, running_ && p == current_);
    b.MoveChar(r.a.x, U' ', static_cast<uint8_t>(colors & 0xFF), r.Width());
    b.MoveCStrCp437(r.a.x + 1, p->text, colors);
  }
  WriteLine(0, 0, w, 1, b);
  if (Size().y > 1) {
    b.MoveChar(0, U' ', MapColor(kMenuNormal), w);
    WriteLine(0, 1, w, Size().y - 1, b);
  }
}

void MenuBar::Run() {
  Group* owner = Owner();
  if (!owner || running_) return;
  UpdateDisabled(*menu_);
  uint16_t command = owner->ExecView(this);
  // The command is checked again, as the command set may have changed during the run.
  if (command != 0 && CommandEnabled(command)) PutEvent(Event::Command(command));
}

void MenuBar::HandleEvent(Event& event) {
  MenuView::HandleEvent(event);
  if (running_) return;
  switch (event.what) {
    case EventKind::kMouseDown:
      if (MouseInView(event.mouse.where)) {
        current_ = nullptr;
        dropped_ = false;
        // The press is copied before ClearEvent and replayed by Execute as the first event. It is
        // marked as not from a child, so it opens the title instead of closing it.
        pending_ = event;
        has_pending_ = true;
        pending_from_child_ = false;
        ClearEvent(event);
        Run();
      }
      break;
    case EventKind::kKeyDown: {
      // When no selectable title matches, control goes on to the key codes below, so Alt-X can
      // still reach an item inside a menu.
      if (uint8_t alt = AltHotKey(event.key.code, event.key.shift)) {
        MenuItem* title = FindHotKey(*menu_, alt);
        if (title && title->Selectable()) {
          ClearEvent(event);
          if (title->IsSubmenu()) {
            current_ = title;
            // With dropped_ set, Execute opens the submenu before it reads an event.
            dropped_ = true;
            Run();
          } else {
            PutEvent(Event::Command(title->command));
          }
          break;
        }
      }
      if (event.key.code == kKeyF10) {
        ClearEvent(event);
        current_ = InitialItem();
        dropped_ = false;
        Run();
        break;
      }
      if (MenuItem* item = FindKeyCode(*menu_, event.key.code)) {
        ClearEvent(event);
        PutEvent(Event::Command(item->command));
      }
      break;
    }
    case EventKind::kCommand:
      if (event.message.command == cmMenu) {
        ClearEvent(event);
        current_ = InitialItem();
        dropped_ = false;
        Run();
      }
      break;
    default:
      break;
  }
}

}  // namespace moldar::ui
