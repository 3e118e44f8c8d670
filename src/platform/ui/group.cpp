/*
 * Keeps child views in one back-to-front vector and passes events, state changes, resizing and
 * drawing on to them. Adopt and Detach change a child's owner_ together with its place in the
 * list, and loops that hand control to children run over a copy, because a handler may add or
 * remove views. Focused events and help contexts follow current_, which SetCurrent moves along
 * with the selected and focused flags. Lock and Unlock gather the drawing of several steps into
 * one pass.
 */
#include "platform/ui/group.h"

#include <algorithm>

#include "platform/ui/internal.h"
#include "platform/ui/program.h"

namespace moldar::ui {

Group::Group(const Rect& bounds) : View(bounds) {
  // These two settings let an owning group pick this group as its current view and send it every
  // kind of event, leaving the choice to the children's own masks.
  options |= OptionFlag::kSelectable;
  event_mask = kAllEvents;
}

Group::~Group() { DeleteChildren(); }

void Group::DeleteChildren() {
  // The list is emptied and every owner_ cleared before the first delete, so no child points back
  // at this group while its destructor runs.
  std::vector<View*> children;
  children.swap(children_);
  current_ = nullptr;
  for (View* v : children) v->owner_ = nullptr;
  for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
}

// --- Children ---------------------------------------------------------------

bool Group::Adopt(View* view, View* target) {
  if (!view || view == this || view->owner_) return false;
  if (target && target->owner_ != this) target = nullptr;
  if (view->options & OptionFlag::kCenterX) view->origin_.x = (Size().x - view->Size().x) / 2;
  if (view->options & OptionFlag::kCenterY) view->origin_.y = (Size().y - view->Size().y) / 2;
  auto saved = view->state_;
  // The view is linked while hidden and shown only once owner_ is set; one that arrived hidden
  // stays hidden.
  view->state_ &= ~(StateFlag::kVisible | StateFlag::kExposed);
  // Inserting at the target's index puts the view directly behind it: a, b, c with target b
  // becomes a, view, b, c.
  auto pos = target ? children_.begin() + IndexOf(target) : children_.end();
  children_.insert(pos, view);
  view->owner_ = this;
  if ((saved & StateFlag::kActive) || (State() & StateFlag::kActive)) view->SetState(StateFlag::kActive, true);
  if (saved & StateFlag::kVisible) view->Show();
  return true;
}

void Group::Unlink(View* view) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it != children_.end()) children_.erase(it);
  if (current_ == view) current_ = nullptr;
}

void Group::Detach(View* view) {
  if (!view || view->owner_ != this) return;
  auto saved = view->state_;
  bool was_current = current_ == view;
  // Hide runs while the view is still linked. The visible flag is put back further down, so a
  // later Adopt shows the view again.
  view->Hide();
  if (current_ == view) SetCurrent(nullptr, SelectMode::kNormal);
  Unlink(view);
  view->owner_ = nullptr;
  view->state_ &= ~StateFlag::kExposed;
  if (saved & StateFlag::kVisible) view->state_ |= StateFlag::kVisible;
  if (was_current && !current_) ResetCurrent();
}

std::unique_ptr<View> Group::Remove(View* view) {
  if (!view || view->owner_ != this) return nullptr;
  Detach(view);
  return std::unique_ptr<View>(view);
}

int Group::IndexOf(const View* view) const {
  auto it = std::find(children_.begin(), children_.end(), view);
  return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

void Group::ForEach(const std::function<void(View*)>& f) {
  std::vector<View*> snapshot = children_;
  for (View* v : snapshot)
    if (v->owner_ == this) f(v);
}

View* Group::FirstThat(const std::function<bool(View*)>& test) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (test(*it)) return *it;
  return nullptr;
}

View* Group::FirstMatch(StateFlags state, OptionFlags opts) const {
  return FirstThat([&](View* v) { return v->state_.Has(state) && v->options.Has(opts); });
}

// --- Current view -------------------------------------------------------------

void Group::SetCurrent(View* view, SelectMode mode) {
  if (current_ == view) return;
  Lock();
  View* old = current_;
  // Focus moves only if the group itself has it, and the old view gives it up first. kEnter leaves
  // the old view selected and kLeave does not select the new one again, so ExecView can enter a
  // modal view and return without the earlier view losing its selected flag.
  if (old && (state_ & StateFlag::kFocused)) old->SetState(StateFlag::kFocused, false);
  if (old && mode != SelectMode::kEnter) old->SetState(StateFlag::kSelected, false);
  current_ = view;
  if (view && mode != SelectMode::kLeave) view->SetState(StateFlag::kSelected, true);
  if (view && (state_ & StateFlag::kFocused)) view->SetState(StateFlag::kFocused, true);
  Unlock();
}

void Group::ResetCurrent() {
  SetCurrent(FirstMatch(StateFlag::kVisible, OptionFlag::kSelectable), SelectMode::kNormal);
}

View* Group::FindNext(bool forwards) const {
  if (!current_ || children_.empty()) return nullptr;
  int n = static_cast<int>(children_.size());
  int i = IndexOf(current_);
  for (int k = 1; k < n; ++k) {
    // Forwards lowers the index. With n = 4, i = 0 and k = 1 it gives ((0 - 1) % 4 + 4) % 4 = 3; n
    // is added because % keeps the negative sign. As k stops at n - 1, the current view itself is
    // not a candidate.
    int j = forwards ? ((i - k) % n + n) % n : (i + k) % n;
    View* v = children_[j];
    if ((v->state_ & (StateFlag::kVisible | StateFlag::kDisabled)) == StateFlag::kVisible &&
        (v->options & OptionFlag::kSelectable))
      return v;
  }
  return nullptr;
}

void Group::SelectNext(bool forwards) {
  if (View* v = FindNext(forwards)) v->Select();
}

bool Group::FocusNext(bool forwards) {
  View* v = FindNext(forwards);
  return v ? v->Focus() : true;
}

// --- Events -------------------------------------------------------------------

void Group::DoHandle(View* child, Event& event) {
  if (!child || child->owner_ != this) return;
  if ((child->state_ & StateFlag::kDisabled) && (event.what & (kPositionalEvents | kFocusedEvents))) return;
  if (phase_ == Phase::kPreProcess && !(child->options & OptionFlag::kPreProcess)) return;
  if (phase_ == Phase::kPostProcess && !(child->options & OptionFlag::kPostProcess)) return;
  if (event.what & child->event_mask) child->HandleEvent(event);
}

void Group::HandleEvent(Event& event) {
  View::HandleEvent(event);
  Phase saved = phase_;
  if (event.what & kFocusedEvents) {
    std::vector<View*> snapshot = children_;
    // A current child that also has kPreProcess or kPostProcess is offered the event again in
    // those phases until someone clears it.
    phase_ = Phase::kPreProcess;
    for (View* v : snapshot) DoHandle(v, event);
    phase_ = Phase::kFocused;
    DoHandle(current_, event);
    phase_ = Phase::kPostProcess;
    for (View* v : snapshot) DoHandle(v, event);
  } else if (event.what & kPositionalEvents) {
    phase_ = Phase::kFocused;
    DoHandle(FirstThat([&](View* v) { return v->ContainsMouse(event); }), event);
  } else if (event.what != EventKind::kNothing) {
    phase_ = Phase::kFocused;
    std::vector<View*> snapshot = children_;
    for (View* v : snapshot) DoHandle(v, event);
  }
  phase_ = saved;
}

void Group::EventError(Event& event) {
  if (Owner()) Owner()->EventError(event);
}

// --- Modal runs -----------------------------------------------------------------

uint16_t Group::ExecView(View* view) {
  if (!view) return cmCancel;
  auto saved_options = view->options;
  Group* saved_owner = view->owner_;
  View* saved_top = RawTopView();
  View* saved_current = current_;
  CommandSet saved_commands = GetCommands();
  SetTopView(view);
  // Without kSelectable, neither FindNext nor ResetCurrent can choose the view during the run.
  view->options &= ~OptionFlag::kSelectable;
  view->SetState(StateFlag::kModal, true);
  SetCurrent(view, SelectMode::kEnter);
  // A view without an owner stays the caller's: it is only lent to the
  // group for the run.
  if (!saved_owner) Adopt(view, nullptr);
  uint16_t result = view->Execute();
  // The earlier view becomes current again only if it is still a child; otherwise current_ is null
  // and ResetCurrent below picks one.
  SetCurrent(saved_current && saved_current->owner_ == this ? saved_current : nullptr, SelectMode::kLeave);
  if (!saved_owner) Detach(view);
  view->SetState(StateFlag::kModal, false);
  view->options = saved_options;
  SetTopView(saved_top);
  SetCommands(saved_commands);
  if (!current_) ResetCurrent();
  return result;
}

uint16_t Group::Execute() {
  Program* program = Program::Current();
  for (;;) {
    // Zero means still running, so a refused command must be wiped before the inner loop can turn
    // again.
    end_state_ = 0;
    while (end_state_ == 0) {
      Event e;
      GetEvent(e);
      HandleEvent(e);
      if (e.what != EventKind::kNothing) EventError(e);
      if (program && program->InputClosed() && end_state_ == 0) end_state_ = cmCancel;
    }
    // Closed input ends the run without asking Valid, since a refusal would restart the loop with
    // no input left to answer it.
    if (program && program->InputClosed()) break;
    if (Valid(end_state_)) break;
  }
  return end_state_;
}

void Group::EndModal(uint16_t command) {
  if (state_ & StateFlag::kModal)
    end_state_ = command;
  else
    View::EndModal(command);
}

bool Group::Valid(uint16_t command) {
  if (command == cmReleasedFocus)
    return !current_ || !(current_->options & OptionFlag::kValidate) || current_->Valid(command);
  std::vector<View*> snapshot = children_;
  for (View* v : snapshot)
    if (v->owner_ == this && !v->Valid(command)) return false;
  return true;
}

// --- Drawing --------------------------------------------------------------------

void Group::Draw() {
  std::vector<View*> snapshot = children_;
  for (View* v : snapshot)
    if (v->owner_ == this && (v->state_ & StateFlag::kVisible)) v->DrawView();
}

void Group::RedrawRect(const Rect& r) {
  if (!Exposed()) return;
  // Under a lock the rectangle is dropped and only a flag is set; the last Unlock then draws that
  // whole group.
  if (Group* locked = OutermostLocked(this)) {
    locked->redraw_pending_ = true;
    return;
  }
  bool saved_clipping = clipping_;
  Rect saved_clip = clip_;
  // ClipRect still gives the outer clip here, so a nested call can only narrow it: clip
  // (0,0)-(40,10) and r (30,5)-(60,20) leave (30,5)-(40,10).
  Rect area = r.Intersected(ClipRect());
  if (!area.Empty()) {
    clipping_ = true;
    clip_ = area;
    std::vector<View*> snapshot = children_;
    for (View* v : snapshot) {
      if (v->owner_ != this || !(v->state_ & StateFlag::kVisible)) continue;
      if (v->GetBounds().Intersected(area).Empty()) continue;
      v->DrawView();
    }
  }
  clipping_ = saved_clipping;
  clip_ = saved_clip;
}

void Group::Unlock() {
  // Locks nest, so only the Unlock that brings the count to 0 draws, and a surplus call changes
  // nothing.
  if (lock_ > 0 && --lock_ == 0 && redraw_pending_) {
    redraw_pending_ = false;
    DrawView();
  }
}

// --- Others -------------------------------------------------------------------

void Group::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  if (old == State()) return;
  // Each flag spreads differently: active and dragging reach every child, focus only the current
  // one, exposure only the visible ones.
  if (state & (StateFlag::kActive | StateFlag::kDragging)) {
    Lock();
    ForEach([&](View* v) { v->SetState(state & (StateFlag::kActive | StateFlag::kDragging), enable); });
    Unlock();
  }
  if ((state & StateFlag::kFocused) && current_) current_->SetState(StateFlag::kFocused, enable);
  if (state & StateFlag::kExposed) {
    ForEach([&](View* v) {
      if (v->state_ & StateFlag::kVisible) v->SetState(StateFlag::kExposed, enable);
    });
  }
}

void Group::ChangeBounds(const Rect& bounds) {
  // Only a change of size concerns the children. Going from 40x10 to 50x12 gives each child's
  // CalcBounds a delta of (10, 2), while a plain move just redraws.
  Point delta = Point{bounds.Width(), bounds.Height()} - Size();
  if (delta == Point{0, 0}) {
    SetBounds(bounds);
    DrawView();
    return;
  }
  SetBounds(bounds);
  Lock();
  ForEach([&](View* v) {
    Rect r;
    v->CalcBounds(r, delta);
    v->ChangeBounds(r);
  });
  redraw_pending_ = true;
  Unlock();
}

uint16_t Group::GetHelpCtx() const {
  // A current child that is a group asks its own current child in turn, so the innermost context
  // wins and outer ones are the fallback.
  uint16_t h = current_ ? current_->GetHelpCtx() : kNoHelpContext;
  return h == kNoHelpContext ? View::GetHelpCtx() : h;
}

void Group::Awaken() {
  ForEach([](View* v) { v->Awaken(); });
}

}  // namespace moldar::ui
