// Group: a view made of views. Children are kept in Z order; the first one
// inserted is at the back, each Insert puts the new view in front. The order
// of insertion is also the Tab order.
//
// Event phases. Positional events (mouse) go to the frontmost visible child
// under the mouse. Focused events (keys, commands) go first to every child
// with OptionFlag::kPreProcess, then to the current child, then to every child with
// OptionFlag::kPostProcess; a child that is disabled gets neither kind. Broadcasts go
// to every child. A handler that consumes an event clears it, and the
// following phases then see EventKind::kNothing.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ui/view.h"

namespace moldar::ui {

enum class Phase : uint8_t { kFocused, kPreProcess, kPostProcess };

class Group : public View {
 public:
  explicit Group(const Rect& bounds);
  // Deletes every child.
  ~Group() override;

  // --- Children ---------------------------------------------------------
  // Takes ownership and puts the view in front of all others (centred first
  // when it has OptionFlag::kCenterX/OptionFlag::kCenterY). A visible selectable view becomes the
  // current one when it is the frontmost selectable view, so after building
  // a dialog the last selectable control inserted is current: select the
  // one you want explicitly. Returns the view, which the group now owns.
  template <class T>
  T* Insert(std::unique_ptr<T> view) {
    T* p = view.get();
    if (!Adopt(p, nullptr)) return nullptr;  // the group refused it: unique_ptr frees it
    view.release();
    return p;
  }
  // Builds a T from args and inserts it: `auto* ok = dialog.Make<Button>(...)`.
  template <class T, class... A>
  T* Make(A&&... args) {
    return Insert(std::make_unique<T>(std::forward<A>(args)...));
  }
  // Inserts view directly behind target (nullptr: at the front).
  template <class T>
  T* InsertBefore(std::unique_ptr<T> view, View* target) {
    T* p = view.get();
    if (!Adopt(p, target)) return nullptr;
    view.release();
    return p;
  }
  // Takes a child out and hands it back to the caller (nullptr when view is
  // not a child of this group).
  [[nodiscard]] std::unique_ptr<View> Remove(View* view);

  // Back to front (index 0 is the first inserted, the back of the Z order).
  const std::vector<View*>& Children() const { return children_; }
  View* Front() const { return children_.empty() ? nullptr : children_.back(); }
  View* Back() const { return children_.empty() ? nullptr : children_.front(); }
  int IndexOf(const View* view) const;

  // Calls f for every child, back to front (insertion order). Children may
  // be removed meanwhile; removed ones are skipped.
  void ForEach(const std::function<void(View*)>& f);
  // The first child, front to back, for which test holds.
  View* FirstThat(const std::function<bool(View*)>& test) const;
  // The frontmost child with all of state and all of opts.
  View* FirstMatch(StateFlags state, OptionFlags opts) const;

  // --- Current view and focus --------------------------------------------
  View* Current() const { return current_; }
  enum class SelectMode : uint8_t { kNormal, kEnter, kLeave };
  void SetCurrent(View* view, SelectMode mode = SelectMode::kNormal);
  // Makes the frontmost visible selectable child current.
  void ResetCurrent();
  // Tab order: the next (forwards=false) or previous (true) selectable
  // visible child after the current one, wrapping round. Select... selects
  // it; FocusNext asks the current view first (OptionFlag::kValidate).
  View* FindNext(bool forwards) const;
  void SelectNext(bool forwards);
  bool FocusNext(bool forwards);

  // --- Events -----------------------------------------------------------
  void HandleEvent(Event& event) override;
  // The phase of the event being handled (for children that have both
  // OptionFlag::kPreProcess or OptionFlag::kPostProcess and may also be current).
  Phase CurrentPhase() const { return phase_; }
  // An event nobody consumed in Execute: passes it to the owner (the
  // program acts on what is left at the top).
  virtual void EventError(Event& event);

  // --- Modal runs -------------------------------------------------------
  // Inserts view when it has no owner, runs it modally (its Execute loop),
  // takes it out again, restores current view and command set; returns the
  // command that ended the run. cmCancel for nullptr. A view without an
  // owner is only lent for the run: the caller still owns it afterwards.
  uint16_t ExecView(View* view);
  // The loop: get and handle events until EndModal, then Valid(command);
  // a command Valid refuses keeps the loop going.
  uint16_t Execute() override;
  void EndModal(uint16_t command) override;
  // Every child must agree; cmReleasedFocus asks the current child only.
  bool Valid(uint16_t command) override;

  // --- Drawing ----------------------------------------------------------
  void Draw() override;  // the children, back to front
  // Redraws what lies in r (group coordinates): the children there.
  void RedrawRect(const Rect& r);
  void Redraw() { DrawView(); }
  // Batches drawing: while locked, DrawView of this group or any view in it
  // only notes that the group must be drawn again; Unlock draws it once.
  void Lock() { ++lock_; }
  void Unlock();
  bool Locked() const { return lock_ > 0; }

  // --- Others -----------------------------------------------------------
  void SetState(StateFlags state, bool enable) override;
  void ChangeBounds(const Rect& bounds) override;
  uint16_t GetHelpCtx() const override;
  void Awaken() override;
  // The area children may draw into (group coordinates).
  Rect ClipRect() const { return clipping_ ? clip_ : GetExtent(); }

 protected:
  // Deletes every child now (destructors of derived groups may call it to
  // have the children go while the derived part still exists).
  void DeleteChildren();

  uint16_t end_state_ = 0;

 private:
  friend class View;
  void DoHandle(View* child, Event& event);
  void Unlink(View* view);
  // The one place children join and leave: Adopt links a view the group
  // then owns (false when it cannot: no view, the group itself, or a view
  // with an owner); Detach takes a child out without deleting it.
  bool Adopt(View* view, View* target);
  void Detach(View* view);

  std::vector<View*> children_;
  View* current_ = nullptr;
  Phase phase_ = Phase::kFocused;
  int lock_ = 0;
  bool redraw_pending_ = false;
  bool clipping_ = false;
  Rect clip_;
};

}  // namespace moldar::ui
