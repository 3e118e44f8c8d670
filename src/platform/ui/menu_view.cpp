/*
 * Runs menus modally, with one Execute loop per open level; opening a submenu nests another loop
 * inside RunSubmenu. Within a level, current_ is the highlighted item, dropped_ asks for its
 * submenu to be opened, and pending_ holds an event to replay before new ones are read. A level
 * ends when exit_ is set, and its parent then takes over the chosen command, carries on, closes
 * too, or replays an event the child handed back. Keys and mouse events that belong to an outer
 * level climb this way one level at a time.
 */
#include "platform/ui/menu_view.h"

#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/menu_box.h"
#include "platform/ui/program.h"

namespace moldar::ui {

uint8_t AltHotKey(uint16_t key_code, uint8_t shift) {
  constexpr uint16_t kAltSpaceCode = 0x0200;
  // Alt+Space arrives either as a code of its own or as a space with the Alt bit set. Both give
  // 0xF0, the hot-key byte of the system menu's title.
  if (key_code == kAltSpaceCode || (key_code == kKeySpace && (shift & kAltShift))) return 0xF0;
  char c = text::PcAltChar(key_code);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return static_cast<uint8_t>(c);
}

MenuView::MenuView(const Rect& bounds, Menu* menu, MenuView* parent) : View(bounds), menu_(menu), parent_(parent) {
  // An empty menu stands in for a null one, so menu_ is not null after construction. A menu passed
  // in is only borrowed and must outlive the view.
  if (!menu_) {
    fallback_ = std::make_unique<Menu>();
    menu_ = fallback_.get();
  }
  event_mask = EventKind::kMouseDown | EventKind::kKeyDown | EventKind::kCommand | EventKind::kBroadcast;
}

Menu* MenuView::RootMenu() const {
  const MenuView* v = this;
  while (v->parent_) v = v->parent_;
  return v->menu_;
}

MenuView* MenuView::RootView() {
  MenuView* v = this;
  while (v->parent_) v = v->parent_;
  return v;
}

std::string_view MenuView::GetPalette() const {
  static const Palette palette = MakePalette({2, 3, 4, 5, 6, 7});
  return palette;
}

uint16_t MenuView::GetHelpCtx() const {
  // The innermost level is asked first. An item without a help context takes that of the item its
  // menu was opened from.
  for (const MenuView* v = this; v; v = v->parent_)
    if (v->current_ && v->current_->help_ctx != kNoHelpContext) return v->current_->help_ctx;
  return View::GetHelpCtx();
}

void MenuView::HandleEvent(Event& event) {
  View::HandleEvent(event);
  if (event.what == EventKind::kBroadcast && event.message.command == cmCommandSetChanged && menu_) {
    bool changed = UpdateDisabled(*menu_);
    // A box drops a highlight that can no longer be chosen; the bar keeps its title.
    if (current_ && !current_->Selectable() && !IsBar()) {
      current_ = running_ ? FirstSelectable() : nullptr;
      CurrentChanged();
    }
    // A refresh of the bar's tree also reaches the items an open box shows, so the box may find no
    // flag left to change. It therefore redraws regardless.
    if (changed || !IsBar()) DrawView();
  }
}

std::unique_ptr<MenuView> MenuView::NewSubView(const Rect& bounds, Menu* menu, MenuView* parent) {
  return std::make_unique<MenuBox>(bounds, menu, parent);
}

// --- Items ------------------------------------------------------------------------

MenuItem* MenuView::ItemAt(Point local) const {
  if (!menu_) return nullptr;
  for (MenuItem* p = menu_->First(); p; p = p->next.get()) {
    Rect r = ItemRect(p);
    // Items that are scrolled out or do not fit have empty rectangles and cannot be hit.
    if (!r.Empty() && r.Contains(local)) return p;
  }
  return nullptr;
}

MenuItem* MenuView::FirstSelectable() const {
  if (!menu_) return nullptr;
  for (MenuItem* p = menu_->First(); p; p = p->next.get())
    if (p->Selectable()) return p;
  return nullptr;
}

MenuItem* MenuView::LastSelectable() const {
  MenuItem* last = nullptr;
  if (!menu_) return nullptr;
  for (MenuItem* p = menu_->First(); p; p = p->next.get())
    if (p->Selectable()) last = p;
  return last;
}

MenuItem* MenuView::NextSelectable(int direction) const {
  // With no highlight, or one no longer in the menu, the direction picks the end to start from.
  if (!current_ || !menu_->Holds(current_)) return direction > 0 ? FirstSelectable() : LastSelectable();
  if (direction > 0) {
    for (MenuItem* p = current_->next.get(); p; p = p->next.get())
      if (p->Selectable()) return p;
    // Wraps round: in A, separator, B, with A and B selectable, Down from B reaches A and Up from
    // A reaches B.
    return FirstSelectable();
  }
  MenuItem* before = nullptr;
  for (MenuItem* p = menu_->First(); p && p != current_; p = p->next.get())
    if (p->Selectable()) before = p;
  return before ? before : LastSelectable();
}

MenuItem* MenuView::InitialItem() const {
  // Holds comes first because it only compares addresses, so deflt is not dereferenced unless it
  // is on this level.
  if (menu_ && menu_->Holds(menu_->deflt) && menu_->deflt->Selectable()) return menu_->deflt;
  return FirstSelectable();
}

uint16_t MenuView::ItemColors(const MenuItem* item, bool selected) const {
  if (!item->Selectable()) {
    uint16_t c = MapColor(selected ? kMenuSelectedDisabled : kMenuDisabled);
    // The low byte colours the text and the high byte the hot key. Both are made equal, so a
    // greyed item shows no hot key.
    return static_cast<uint16_t>(c | (c << 8));
  }
  if (selected) return GetColor(kMenuSelected | (kMenuSelectedHotKey << 8));
  return GetColor(kMenuNormal | (kMenuHotKey << 8));
}

void MenuView::SetCurrent(MenuItem* item) {
  if (item == current_) return;
  current_ = item;
  // Comes before the redraw so that a box can scroll the item into view first.
  CurrentChanged();
  DrawView();
}

// --- The modal run ------------------------------------------------------------------

uint16_t MenuView::Execute() {
  // current_, dropped_ and the pending event are left as they are, since the caller may have set
  // them to say how the run begins.
  exit_ = Exit::kNone;
  result_ = 0;
  chosen_ = nullptr;
  running_ = true;
  if (!menu_->Holds(current_)) current_ = IsBar() ? nullptr : InitialItem();
  CurrentChanged();
  DrawView();
  while (exit_ == Exit::kNone) {
    if (has_pending_) {
      Event e = pending_;
      bool from_child = pending_from_child_;
      // Cleared before the event is handled, so that it is replayed only once.
      has_pending_ = false;
      pending_from_child_ = false;
      if (e.what == EventKind::kKeyDown)
        OnKey(e, from_child);
      else if (e.what & kMouseEvents)
        OnMouse(e, from_child);
      continue;
    }
    if (dropped_ && current_ && current_->IsSubmenu() && current_->Selectable()) {
      RunSubmenu();
      continue;
    }
    // The bar keeps dropped_ even on a title with nothing to open, so that moving on to the next
    // submenu title opens it at once. A box forgets it.
    dropped_ = IsBar() && dropped_;
    Event e;
    GetEvent(e);
    switch (e.what) {
      case EventKind::kKeyDown:
        OnKey(e, false);
        break;
      case EventKind::kMouseDown:
      case EventKind::kMouseUp:
      case EventKind::kMouseMove:
      case EventKind::kMouseAuto:
        OnMouse(e, false);
        break;
      case EventKind::kCommand:
        // A command from elsewhere (a status-line key, the end of input):
        // close the menus and let the program handle it after them.
        if (e.message.command != cmMenu) PutEvent(e);
        Finish(Exit::kCloseAll);
        break;
      default:
        break;
    }
  }
  // Remembers the choice for the next opening. chosen_ is null when a key code chose an item of
  // another level, and Holds guards against an item removed during the run.
  if (exit_ == Exit::kChosen && chosen_ && menu_->Holds(chosen_)) menu_->deflt = chosen_;
  running_ = false;
  dropped_ = false;
  has_pending_ = false;
  if (IsBar()) current_ = nullptr;
  DrawView();
  return exit_ == Exit::kChosen ? result_ : 0;
}

void MenuView::Finish(Exit exit) {
  // The first reason to leave wins; later calls change nothing.
  if (exit_ == Exit::kNone) exit_ = exit;
}

void MenuView::RunSubmenu() {
  MenuItem* item = current_;
  // A box opens its submenu once per request, while the bar stays in dropped mode.
  if (!IsBar()) dropped_ = false;
  Group* owner = Owner();
  if (!owner || !item || !item->submenu) return;
  Point size = MenuBox::SizeFor(*item->submenu);
  std::unique_ptr<MenuView> box = NewSubView(SubmenuBounds(item, size), item->submenu.get(), this);
  if (!box) return;
  owner->ExecView(box.get());
  // exit_ tells more than the value ExecView returns, and must be read while box still exists.
  Exit child = box->exit_;
  switch (child) {
    case Exit::kChosen:
      result_ = box->result_;
      // Each level records the item it was open from, so the whole path to the choice is
      // highlighted next time.
      chosen_ = item;
      exit_ = Exit::kChosen;
      break;
    case Exit::kEscape:
      // Esc closes only the child. On the bar the title stays highlighted with no menu dropped.
      dropped_ = false;
      DrawView();
      break;
    case Exit::kHandBack:
      // Copied because the box dies on return; Execute replays it as coming from a child.
      pending_ = box->handed_;
      has_pending_ = true;
      pending_from_child_ = true;
      break;
    case Exit::kCloseAll:
    case Exit::kNone:
      exit_ = Exit::kCloseAll;
      break;
  }
}

void MenuView::Activate(MenuItem* item) {
  if (!item || !item->Selectable()) return;
  SetCurrent(item);
  // A submenu is only requested here; Execute opens it after the handler has returned.
  if (item->IsSubmenu())
    dropped_ = true;
  else
    Choose(item);
}

void MenuView::Choose(MenuItem* item) {
  if (!item || !item->Selectable() || item->command == 0) return;
  result_ = item->command;
  chosen_ = item;
  Finish(Exit::kChosen);
}

void MenuView::HandBack(const Event& event) {
  // The root level has nobody to hand the event to.
  if (!parent_) return;
  handed_ = event;
  Finish(Exit::kHandBack);
}

MenuView* MenuView::AncestorAt(Point where) const {
  // Goes from the nearest parent outwards, so the innermost level wins where boxes overlap.
  for (MenuView* a = parent_; a; a = a->parent_)
    if (a->MouseInView(where)) return a;
  return nullptr;
}

// --- Keys -----------------------------------------------------------------------------

void MenuView::OnKey(const Event& event, bool from_child) {
  // A key from a child has already been through these tests there, against the same root menu.
  if (!from_child) {
    // The key code of an item anywhere in the tree chooses it.
    if (MenuItem* k = FindKeyCode(*RootMenu(), event.key.code)) {
      result_ = k->command;
      // An item on another level must not become this menu's deflt.
      chosen_ = menu_->Holds(k) ? k : nullptr;
      Finish(Exit::kChosen);
      return;
    }
    if (event.key.code == kKeyF10) {
      Finish(Exit::kCloseAll);
      return;
    }
    // Help for the highlighted item, and suspending, leave the menu open.
    if (event.key.code == kKeyF1 || event.key.code == kKeyCtrlZ) {
      if (Program* program = Program::Current()) {
        if (event.key.code == kKeyF1)
          program->ShowHelp(GetHelpCtx());
        else
          program->Suspend();
      }
      return;
    }
  }
  if (IsBar())
    OnBarKey(event, from_child);
  else
    OnBoxKey(event, from_child);
}

void MenuView::OnBarKey(const Event& event, bool from_child) {
  switch (event.key.code) {
    case kKeyLeft:
      // When a box hands Left or Right up, dropped_ is still set, so Execute opens the new title's
      // menu straight away.
      SetCurrent(NextSelectable(-1));
      return;
    case kKeyRight:
      SetCurrent(NextSelectable(+1));
      return;
    case kKeyHome:
      SetCurrent(FirstSelectable());
      return;
    case kKeyEnd:
      SetCurrent(LastSelectable());
      return;
    case kKeyDown:
    case kKeyEnter:
      Activate(current_);
      return;
    case kKeyEsc:
      Finish(Exit::kCloseAll);
      return;
    default:
      break;
  }
  uint8_t ch = AltHotKey(event.key.code, event.key.shift);
  // A plain letter picks a title only when the bar itself read the key.
  if (!ch && !from_child) ch = TypedByte(event.key.code, event.key.text);
  if (MenuItem* item = FindHotKey(*menu_, ch)) Activate(item);
}

void MenuView::OnBoxKey(const Event& event, bool from_child) {
  switch (event.key.code) {
    case kKeyUp:
      SetCurrent(NextSelectable(-1));
      return;
    case kKeyDown:
      SetCurrent(NextSelectable(+1));
      return;
    case kKeyHome:
    case kKeyPgUp:
      SetCurrent(FirstSelectable());
      return;
    case kKeyEnd:
    case kKeyPgDn:
      SetCurrent(LastSelectable());
      return;
    case kKeyEnter:
      Activate(current_);
      return;
    case kKeyEsc:
      Finish(Exit::kEscape);
      return;
    case kKeyRight:
      // Right from a child must not open the same submenu again. It climbs on through each box to
      // the bar, which moves to the next title; in a popup it does nothing.
      if (!from_child && current_ && current_->IsSubmenu() && current_->Selectable())
        Activate(current_);
      else if (RootView()->IsBar())
        HandBack(event);  // on to the bar's next menu
      return;
    case kKeyLeft:
      // Directly below the bar, Left moves to the previous title. Deeper down it closes just this
      // box, and the first box of a popup ignores it.
      if (parent_ && parent_->IsBar())
        HandBack(event);
      else if (parent_)
        Finish(Exit::kEscape);
      return;
    default:
      break;
  }
  if (uint8_t alt = AltHotKey(event.key.code, event.key.shift)) {
    // Alt+letter belongs to the bar: hand it up when the bar has that menu.
    MenuView* root = RootView();
    // Boxes in between come through here again and pass the key on, until the bar activates the
    // title. Without such a title the key is dropped.
    if (root->IsBar() && root != this && FindHotKey(*root->menu_, alt)) HandBack(event);
    return;
  }
  if (from_child) return;
  if (MenuItem* item = FindHotKey(*menu_, TypedByte(event.key.code, event.key.text))) Activate(item);
}

// --- Mouse ----------------------------------------------------------------------------

void MenuView::OnMouse(const Event& event, bool from_child) {
  // A release counts even though no button may be held any more.
  bool tracking = event.what == EventKind::kMouseDown || event.what == EventKind::kMouseUp || event.mouse.buttons != 0;
  if (!tracking) return;  // moves without a button held
  if (!MouseInView(event.mouse.where)) {
    MouseOutside(event);
    return;
  }
  MenuItem* item = ItemAt(MakeLocal(event.mouse.where));
  if (IsBar()) {
    switch (event.what) {
      case EventKind::kMouseDown:
        if (!item) {
          Finish(Exit::kCloseAll);
        } else if (from_child && item == current_) {
          Finish(Exit::kCloseAll);  // a press on the open title closes it
        } else {
          SetCurrent(item);
          // A title that carries a command is only highlighted by the press; the release chooses
          // it.
          if (item->IsSubmenu() && item->Selectable()) dropped_ = true;
        }
        break;
      case EventKind::kMouseUp:
        // A release on the current submenu title does nothing, so a click leaves its menu open.
        if (item && item == current_ && !item->IsSubmenu())
          Choose(item);
        else if (item && item != current_)
          Activate(item);
        break;
      default:  // moving with the button held
        // dropped_ is kept, so dragging along the bar opens each selectable submenu title as it is
        // reached.
        if (item && item != current_) SetCurrent(item);
        break;
    }
    return;
  }
  bool usable = item && item->Selectable();
  switch (event.what) {
    case EventKind::kMouseDown:
      // A pressed command waits for the release, so dragging off it first avoids the choice.
      if (usable) {
        SetCurrent(item);
        if (item->IsSubmenu()) dropped_ = true;
      }
      break;
    case EventKind::kMouseUp:
      if (usable) Activate(item);
      break;
    default:  // moving with the button held: a submenu opens under the mouse
      if (!usable) {
        // Over a separator, a greyed item or the frame nothing stays highlighted.
        SetCurrent(nullptr);
      } else {
        SetCurrent(item);
        if (item->IsSubmenu()) dropped_ = true;
      }
      break;
  }
}

void MenuView::MouseOutside(const Event& event) {
  MenuView* a = AncestorAt(event.mouse.where);
  if (!a) {
    // Outside every level: a press or a release there closes the menus;
    // moving there changes nothing.
    if (event.what != EventKind::kMouseMove && event.what != EventKind::kMouseAuto) Finish(Exit::kCloseAll);
    return;
  }
  // The item is looked up in the ancestor's own coordinates.
  MenuItem* item = a->ItemAt(a->MakeLocal(event.mouse.where));
  if (item == a->current_) {
    // Over the item this session is open from: a press on the bar's title
    // closes the menu; anything else keeps it open.
    if (event.what == EventKind::kMouseDown && a->IsBar() && item) HandBack(event);
    return;
  }
  bool moving = event.what == EventKind::kMouseMove || event.what == EventKind::kMouseAuto;
  // Moving across greyed items, separators or blank parts of an outer level leaves this submenu
  // open.
  if (moving && !(item && item->Selectable())) return;
  if (event.what == EventKind::kMouseUp && !item) return;
  // Goes to the direct parent, which hands it on in turn if the mouse is not over it, so levels
  // close until the right one is reached.
  HandBack(event);
}

}  // namespace moldar::ui
