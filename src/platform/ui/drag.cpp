// Moving and resizing a view with the mouse or the keyboard.
#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/program.h"
#include "platform/ui/view.h"

namespace moldar::ui {

namespace {

// When lo exceeds hi, lo wins.
int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Places view at origin p with size s, kept to the limits the drag mode asks.
void MoveGrow(View& view, Point p, Point s, const Rect& limits, Point min_size, Point max_size, DragFlags mode) {
  // The size is settled first because the position limits below depend on it.
  s.x = std::max(min_size.x, std::min(s.x, max_size.x));
  s.y = std::max(min_size.y, std::min(s.y, max_size.y));
  // At least one cell stays within the limits.
  p.x = Clamp(p.x, limits.a.x - s.x + 1, limits.b.x - 1);
  p.y = Clamp(p.y, limits.a.y - s.y + 1, limits.b.y - 1);
  if (mode & DragFlag::kLimitLoX) p.x = std::max(p.x, limits.a.x);
  if (mode & DragFlag::kLimitLoY) p.y = std::max(p.y, limits.a.y);
  // Applied after the low limits, so a view wider than the limits lines up with the right edge:
  // width 90 within 0..80 gives x = -10.
  if (mode & DragFlag::kLimitHiX) p.x = std::min(p.x, limits.b.x - s.x);
  if (mode & DragFlag::kLimitHiY) p.y = std::min(p.y, limits.b.y - s.y);
  view.Locate({p, p + s});
}

// A view's origin is in its owner's coordinates, so mouse positions are converted to those before
// they are combined with it.
Point OwnerLocal(const View& view, Point global) { return view.Owner() ? view.Owner()->MakeLocal(global) : global; }

}  // namespace

// Runs its own event loop until the drag ends. A mouse press moves the view if mode has kMove,
// otherwise resizes it; any other event starts the keyboard mode, where arrows move and Shift with
// arrows resizes.
void View::DragView(Event& event, DragFlags mode, const Rect& limits, Point min_size, Point max_size) {
  SetState(StateFlag::kDragging, true);
  if (event.what == EventKind::kMouseDown) {
    if (mode & DragFlag::kMove) {
      // The distance from the mouse to the origin stays fixed, so the view doesn't jump to the
      // pointer: origin 10 grabbed at 14 gives -4, and the mouse at 20 puts the origin at 16.
      Point offset = origin_ - OwnerLocal(*this, event.mouse.where);
      do {
        MoveGrow(*this, OwnerLocal(*this, event.mouse.where) + offset, size_, limits, min_size, max_size, mode);
      } while (MouseEvent(event, EventKind::kMouseMove));
    } else if (mode & DragFlag::kGrow) {
      // The same idea for the size: width 30 grabbed at 39 gives -9, so the mouse at 45 makes it
      // 36.
      Point offset = size_ - OwnerLocal(*this, event.mouse.where);
      do {
        MoveGrow(*this, origin_, OwnerLocal(*this, event.mouse.where) + offset, limits, min_size, max_size, mode);
      } while (MouseEvent(event, EventKind::kMouseMove));
    }
  } else {
    // Esc goes back to these bounds; every other way out keeps the view where it is.
    Rect saved = GetBounds();
    for (;;) {
      GetEvent(event);
      if (event.what == EventKind::kNothing) {
        Program* p = Program::Current();
        // Without this check the loop would spin forever once no more input can come or the view
        // has nothing to draw on.
        if (!p || p->InputClosed() || !DrawTarget()) break;
        continue;
      }
      if (event.what & kMouseEvents) continue;
      if (event.what != EventKind::kKeyDown) {
        PutEvent(event);  // a command ends the mode; it is handled afterwards
        break;
      }
      uint16_t key = CtrlToArrow(event.key.code);
      bool shift = ShiftHeld(event.key.shift);
      // Read afresh for each key, so a step starts from the limited position and not from one that
      // was cut back.
      Point p = origin_, s = size_;
      bool grow = shift && (mode & DragFlag::kGrow);
      bool move = !shift && (mode & DragFlag::kMove);
      if (key == kKeyEnter) break;
      if (key == kKeyEsc) {
        Locate(saved);
        break;
      }
      switch (key) {
        case kKeyLeft:
          if (grow)
            --s.x;
          else if (move)
            --p.x;
          break;
        case kKeyRight:
          if (grow)
            ++s.x;
          else if (move)
            ++p.x;
          break;
        case kKeyUp:
          if (grow)
            --s.y;
          else if (move)
            --p.y;
          break;
        case kKeyDown:
          if (grow)
            ++s.y;
          else if (move)
            ++p.y;
          break;
        case kKeyCtrlLeft:
          if (move) p.x -= 8;
          break;
        case kKeyCtrlRight:
          if (move) p.x += 8;
          break;
        case kKeyHome:
          if (move) p.x = limits.a.x;
          break;
        case kKeyEnd:
          // Uses the width so that the right edge, not the origin, meets the limit: width 30
          // within 0..80 gives x = 50.
          if (move) p.x = limits.b.x - s.x;
          break;
        case kKeyPgUp:
          if (move) p.y = limits.a.y;
          break;
        case kKeyPgDn:
          if (move) p.y = limits.b.y - s.y;
          break;
        default:
          break;
      }
      MoveGrow(*this, p, s, limits, min_size, max_size, mode);
    }
    // Keeps the key that ended the mode from being handled again by the caller; an event passed to
    // PutEvent() is still delivered later.
    ClearEvent(event);
  }
  SetState(StateFlag::kDragging, false);
}

}  // namespace moldar::ui
