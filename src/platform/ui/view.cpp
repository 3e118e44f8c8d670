/*
 * Implements what views share: placement within an owner, state bits, stacking order, focus, event
 * access and the set of enabled commands. Changes of place, visibility or order end in a redraw
 * request to the owner, which repaints the area left behind as well. Events are fetched and put
 * back by climbing the owner chain. One LayerState serves all views with the command set, the top
 * view and the views awaiting deletion; it holds plain pointers, so the destructor has to remove a
 * dying view from it.
 */
#include "platform/ui/view.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/ui/group.h"
#include "platform/ui/program.h"

namespace moldar::ui {

namespace {

struct LayerState {
  CommandSet commands = CommandSet::All();
  bool commands_changed = false;
  View* top_view = nullptr;
  std::vector<View*> destroyed;
};

// The state is built on the first call, so it is ready for any caller, whatever the order in which
// static objects are initialised.
LayerState& Layer() {
  static LayerState state;
  return state;
}

CommandSet WindowCommands() {
  CommandSet s;
  s += cmZoom;
  s += cmClose;
  s += cmResize;
  s += cmNext;
  s += cmPrev;
  return s;
}

}  // namespace

View::View(const Rect& bounds) { SetBounds(bounds); }

// Clears the pointers to this view held by its owner and the shared state. Taking it off the
// destroyed list keeps FlushDestroyed from deleting it a second time. The derived part is already
// gone here, so virtual calls on this view reach View's own versions.
View::~View() {
  if (owner_) owner_->Detach(this);
  LayerState& layer = Layer();
  if (layer.top_view == this) layer.top_view = nullptr;
  auto& d = layer.destroyed;
  d.erase(std::remove(d.begin(), d.end(), this), d.end());
}

// --- Geometry ----------------------------------------------------------

void View::SetBounds(const Rect& bounds) {
  origin_ = bounds.a;
  size_ = {std::max(0, bounds.Width()), std::max(0, bounds.Height())};
}

void View::ChangeBounds(const Rect& bounds) {
  SetBounds(bounds);
  DrawView();
}

// A quarter of INT_MAX leaves headroom, so adding an origin to the largest size does not overflow
// for ordinary coordinates.
void View::SizeLimits(Point& min, Point& max) const {
  min = {0, 0};
  if (owner_)
    max = owner_->Size();
  else
    max = {INT_MAX / 4, INT_MAX / 4};
}

// The owner must already have its new size when this is called: the old one is worked out as the
// current size minus delta.
void View::CalcBounds(Rect& bounds, Point delta) const {
  bounds = GetBounds();
  if (!owner_) return;
  // Moves one edge, either by d or in proportion. Adding half the old size rounds to the nearest
  // cell: coordinate 7 in an owner going from 80 to 100 gives (700 + 40) / 80 = 9, where plain
  // division gives 8. The product is taken in long long so that it cannot overflow int.
  auto grow = [&](int& coord, int owner_size, int d) {
    int old_size = owner_size - d;
    if (grow_mode & GrowFlag::kRelative) {
      // Scaling to or from an empty owner would lose the place for good:
      // the view then keeps it until the owner has a size again.
      if (old_size > 0 && owner_size > 0)
        coord = static_cast<int>((static_cast<long long>(coord) * owner_size + old_size / 2) / old_size);
    } else {
      coord += d;
    }
  };
  Point s = owner_->Size();
  const Point old_size = bounds.Size();
  if (grow_mode & GrowFlag::kLoX) grow(bounds.a.x, s.x, delta.x);
  if (grow_mode & GrowFlag::kHiX) grow(bounds.b.x, s.x, delta.x);
  if (grow_mode & GrowFlag::kLoY) grow(bounds.a.y, s.y, delta.y);
  if (grow_mode & GrowFlag::kHiY) grow(bounds.b.y, s.y, delta.y);
  // Only a size that follows the owner is held to the limits. A size the
  // grow mode leaves alone (a dialog, a fixed-width view moved with an edge)
  // stays, clipped while the owner is smaller: cut to the owner's size, it
  // would never get its size back when the owner grows again.
  Point min, max;
  SizeLimits(min, max);
  // The minimum is applied last and so wins over a smaller maximum. The correction moves the right
  // edge and leaves the left one in place.
  if (bounds.Width() != old_size.x) bounds.b.x = bounds.a.x + std::max(min.x, std::min(bounds.Width(), max.x));
  if (bounds.Height() != old_size.y) bounds.b.y = bounds.a.y + std::max(min.y, std::min(bounds.Height(), max.y));
}

namespace {
Rect WithShadow(const Rect& r, bool shadow) {
  Rect s = r;
  if (shadow) {
    s.b.x += 2;
    s.b.y += 1;
  }
  return s;
}
}  // namespace

void View::Locate(Rect bounds) {
  Point min, max;
  SizeLimits(min, max);
  bounds.b.x = bounds.a.x + std::max(min.x, std::min(bounds.Width(), max.x));
  bounds.b.y = bounds.a.y + std::max(min.y, std::min(bounds.Height(), max.y));
  // The old bounds are saved before ChangeBounds replaces them, because the redraw has to cover
  // the cells the view leaves as well as those it takes, shadows included.
  Rect old = GetBounds();
  if (bounds == old) return;
  ChangeBounds(bounds);
  if (owner_ && GetState(StateFlag::kVisible)) {
    bool shadow = state_.Has(StateFlag::kShadow);
    owner_->RedrawRect(WithShadow(old, shadow).United(WithShadow(GetBounds(), shadow)));
  }
}

void View::MoveTo(int x, int y) { Locate({{x, y}, Point{x, y} + size_}); }

void View::GrowTo(int width, int height) { Locate({origin_, origin_ + Point{width, height}}); }

Point View::MakeGlobal(Point local) const {
  for (const View* v = this; v; v = v->owner_) local += v->origin_;
  return local;
}

// For a view at (2,1) in an owner at (10,5) whose own owner starts at (0,0), the corner is at
// (12,6), so global (15,7) becomes local (3,1).
Point View::MakeLocal(Point global) const { return global - MakeGlobal({0, 0}); }

bool View::MouseInView(Point global) const { return GetExtent().Contains(MakeLocal(global)); }

bool View::ContainsMouse(const Event& event) const {
  return (state_ & StateFlag::kVisible) && MouseInView(event.mouse.where);
}

// --- State -------------------------------------------------------------

void View::SetState(StateFlags state, bool enable) {
  auto old = state_;
  if (enable)
    state_ |= state;
  else
    state_ &= ~state;
  if (old == state_ || !owner_) return;
  if (state & StateFlag::kVisible) {
    // Exposure has to change before any drawing: DrawView draws only an exposed view, and a hidden
    // one must not count as exposed while the owner repaints.
    if (owner_->Exposed()) SetState(StateFlag::kExposed, enable);
    bool shadow = state_.Has(StateFlag::kShadow);
    if (enable) {
      DrawView();
      // The shadow lies outside the view's own cells, so DrawView does not reach it and the owner
      // has to paint that area.
      if (shadow) owner_->RedrawRect(WithShadow(GetBounds(), true));
    } else {
      owner_->RedrawRect(WithShadow(GetBounds(), shadow));
    }
    if (options & OptionFlag::kSelectable) owner_->ResetCurrent();
  }
  // The shadow's cells are included even when it is switched off, since they then have to be
  // repainted without it.
  if (state & StateFlag::kShadow) owner_->RedrawRect(WithShadow(GetBounds(), true));
  if (state & StateFlag::kFocused)
    Message(owner_, EventKind::kBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
}

void View::Show() {
  if (!(state_ & StateFlag::kVisible)) SetState(StateFlag::kVisible, true);
}

void View::Hide() {
  if (state_ & StateFlag::kVisible) SetState(StateFlag::kVisible, false);
}

uint16_t View::GetHelpCtx() const { return (state_ & StateFlag::kDragging) ? kDraggingHelpContext : help_ctx; }

// --- Z order -------------------------------------------------------------

View* View::Above() const {
  if (!owner_) return nullptr;
  // Children are kept from back to front, so the next higher index is the view directly in front.
  int i = owner_->IndexOf(this);
  const auto& c = owner_->Children();
  return i + 1 < static_cast<int>(c.size()) ? c[i + 1] : nullptr;
}

View* View::Below() const {
  if (!owner_) return nullptr;
  int i = owner_->IndexOf(this);
  return i > 0 ? owner_->Children()[i - 1] : nullptr;
}

View* View::TopView() {
  LayerState& layer = Layer();
  if (layer.top_view) return layer.top_view;
  return Program::Current();
}

void View::MakeFirst() {
  if (!owner_ || owner_->Front() == this) return;
  PutInFrontOf(owner_->Front());
}

void View::PutInFrontOf(View* target) {
  if (!owner_ || target == this) return;
  if (target && target->owner_ != owner_) return;
  Group* g = owner_;
  auto& c = g->children_;
  int from = g->IndexOf(this);
  c.erase(c.begin() + from);
  // The target is looked up after the erase, which may have shifted it. Moving A in front of B in
  // [A, B, C] leaves [B, C], so B is at 0 and A goes in at 1, giving [B, A, C]; the index from
  // before would put A behind C in the list.
  int to = target ? g->IndexOf(target) + 1 : 0;
  c.insert(c.begin() + to, this);
  if (to == from) return;
  if (state_ & StateFlag::kVisible) g->RedrawRect(WithShadow(GetBounds(), state_.Has(StateFlag::kShadow)));
  if (options & OptionFlag::kSelectable) g->ResetCurrent();
}

// --- Focus ---------------------------------------------------------------

void View::Select() {
  if (!(options & OptionFlag::kSelectable)) return;
  if (options & OptionFlag::kTopSelect) MakeFirst();
  if (owner_) owner_->SetCurrent(this, Group::SelectMode::kNormal);
}

bool View::Focus() {
  if (state_ & (StateFlag::kSelected | StateFlag::kModal)) return true;
  if (!owner_) return true;
  // Owners are focused first, by recursion that stops at one that is selected, modal or without an
  // owner. A refusal further up ends the attempt before this view's siblings are asked.
  if (!owner_->Focus()) return false;
  View* cur = owner_->Current();
  if (cur && cur != this && (cur->options & OptionFlag::kValidate) && !cur->Valid(cmReleasedFocus)) return false;
  Select();
  return true;
}

// --- Cursor --------------------------------------------------------------

void View::SetCursor(int x, int y) { cursor_ = {x, y}; }

void View::ResetCursor() {}

// --- Events --------------------------------------------------------------

void View::HandleEvent(Event& event) {
  if (event.what == EventKind::kMouseDown) {
    // The press is also consumed when the focus is refused, even with kFirstClick. Derived
    // handlers that call this first have to look at event.what again afterwards.
    if (!(state_ & (StateFlag::kSelected | StateFlag::kDisabled)) && (options & OptionFlag::kSelectable)) {
      if (!Focus() || !(options & OptionFlag::kFirstClick)) ClearEvent(event);
    }
  }
}

void View::ClearEvent(Event& event) {
  event.what = EventKind::kNothing;
  event.message.info = this;
}

void View::GetEvent(Event& event) {
  if (owner_)
    owner_->GetEvent(event);
  else
    event = Event{};
}

void View::PutEvent(const Event& event) {
  if (owner_) owner_->PutEvent(event);
}

// Returns true for a wanted event and false for a release, even if the mask names kMouseUp. Any
// other non-mouse event is put back and reported as a release at the last known position, so
// callers need only one way out of their tracking loop.
bool View::MouseEvent(Event& event, EventMask mask) {
  MouseData last = event.mouse;
  for (;;) {
    GetEvent(event);
    if (event.what & (mask | EventKind::kMouseUp)) break;
    // Mouse events outside the mask are dropped, but their position is kept for the release that
    // may have to be made up below.
    if (event.what & kMouseEvents) {
      last = event.mouse;
      continue;
    }
    // Nothing yet: wait on, unless no more input can come (the input has
    // ended, or the view is not in a running program's tree).
    Program* p = Program::Current();
    if (event.what == EventKind::kNothing && p && !p->InputClosed() && DrawTarget()) continue;
    // A key or a command (or the end of input) ends the tracking where the
    // mouse last was; the event is kept for the loop.
    if (event.what != EventKind::kNothing) PutEvent(event);
    event = Event{};
    event.what = EventKind::kMouseUp;
    event.mouse = last;
    return false;
  }
  return event.what != EventKind::kMouseUp;
}

// --- Validation, modal runs, data ---------------------------------------

bool View::Valid(uint16_t) { return true; }

uint16_t View::Execute() { return cmCancel; }

// Passes the request to the top view. The test against this stops endless recursion, so a view
// that runs modally needs its own override to end the run.
void View::EndModal(uint16_t command) {
  View* top = TopView();
  if (top && top != this) top->EndModal(command);
}

// --- Command set ---------------------------------------------------------

bool View::CommandEnabled(uint16_t command) { return Layer().commands.Has(command); }

namespace {
// Raises the flag only on a real difference, so enabling an enabled command causes no notice and
// no redraw of the status line. The flag stays up until ClearCommandSetChanged.
void ChangeCommands(const CommandSet& next) {
  LayerState& layer = Layer();
  if (!(next == layer.commands)) {
    layer.commands = next;
    layer.commands_changed = true;
  }
}
}  // namespace

void View::EnableCommand(uint16_t command) {
  CommandSet s = Layer().commands;
  s.Add(command);
  ChangeCommands(s);
}

void View::DisableCommand(uint16_t command) {
  CommandSet s = Layer().commands;
  s.Remove(command);
  ChangeCommands(s);
}

void View::EnableCommands(const CommandSet& commands) {
  CommandSet s = Layer().commands;
  s.Add(commands);
  ChangeCommands(s);
}

void View::DisableCommands(const CommandSet& commands) {
  CommandSet s = Layer().commands;
  s.Remove(commands);
  ChangeCommands(s);
}

void View::EnableCommandRange(uint16_t first, uint16_t last) {
  CommandSet s = Layer().commands;
  s.AddRange(first, last);
  ChangeCommands(s);
}

void View::DisableCommandRange(uint16_t first, uint16_t last) {
  CommandSet s = Layer().commands;
  s.RemoveRange(first, last);
  ChangeCommands(s);
}

CommandSet View::GetCommands() { return Layer().commands; }

void View::SetCommands(const CommandSet& commands) { ChangeCommands(commands); }

bool View::CommandSetChanged() { return Layer().commands_changed; }

void View::ClearCommandSetChanged() { Layer().commands_changed = false; }

void View::ResetCommands() {
  CommandSet s = CommandSet::All();
  s.Remove(WindowCommands());
  LayerState& layer = Layer();
  // Set directly, without ChangeCommands, so the change is flagged even when the set was already
  // the same.
  layer.commands = s;
  layer.commands_changed = true;
}

// --- Deferred destruction -------------------------------------------------

void View::Destroy(View* view) {
  if (!view) return;
  if (view->owner_) view->owner_->Detach(view);
  auto& d = Layer().destroyed;
  // A view destroyed twice before the flush is queued once; a second entry would lead to a second
  // delete.
  if (std::find(d.begin(), d.end(), view) == d.end()) d.push_back(view);
}

void View::FlushDestroyed() {
  auto& d = Layer().destroyed;
  while (!d.empty()) {
    // The entry is popped before the delete because the destructor edits this same list, and
    // deleting one view may add or remove others. Reading back() anew each round copes with that.
    View* v = d.back();
    d.pop_back();
    delete v;
  }
}

// Used by Group::ExecView.
void SetTopView(View* view) { Layer().top_view = view; }
// Unlike TopView, this does not fall back to the program, so it gives nullptr when no top view is
// set.
View* RawTopView() { return Layer().top_view; }

void* Message(View* receiver, EventKind what, uint16_t command, void* info) {
  if (!receiver) return nullptr;
  Event e;
  e.what = what;
  e.message = {command, info};
  receiver->HandleEvent(e);
  // The info counts as an answer only if the event was cleared; otherwise it is still the sender's
  // own pointer, and nullptr is returned instead.
  return e.what == EventKind::kNothing ? e.message.info : nullptr;
}

}  // namespace moldar::ui
