// View: the base of everything on the screen. A view is a rectangle of cells
// in its owner's coordinates; it draws itself, handles the events that reach
// it, and (controls) offers its value through typed accessors.
//
// Writing a view: derive from View, override Draw() (write every cell of the
// view with WriteChar/WriteStr/WriteBuf/WriteLine), override HandleEvent()
// (call View::HandleEvent first, act on what is meant for you, ClearEvent
// what you consumed), and GetPalette() when you have colour entries of your
// own. Call DrawView() when your contents change: it draws only when the view
// is exposed, and the drawing is clipped to the view and to what the views in
// front of it leave visible.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/command_set.h"
#include "platform/ui/commands.h"
#include "platform/ui/draw_buffer.h"
#include "platform/ui/event.h"
#include "platform/ui/flag_set.h"
#include "platform/ui/geometry.h"
#include "platform/ui/palette.h"

namespace moldar::term {
class ScreenBuffer;
}

namespace moldar::ui {

class Group;

// State flags (View::State(), SetState()).
enum class StateFlag : uint16_t {
  kVisible = 0x0001,
  kCursorVisible = 0x0002,  // the text cursor shows while the view is focused
  kCursorInsert = 0x0004,   // block cursor instead of an underline
  kShadow = 0x0008,         // a shadow is drawn under the view (windows, dialogs)
  kActive = 0x0010,         // the window holding the view is the active one
  kSelected = 0x0020,       // the current view of its owner
  kFocused = 0x0040,        // selected, and every owner up to the program is too
  kDragging = 0x0080,       // being moved or resized
  kDisabled = 0x0100,       // takes no mouse or keyboard events
  kModal = 0x0200,          // running in ExecView
  kExposed = 0x0800,        // part of the tree that is drawn on the screen
};
constexpr bool EnableFlagSet(StateFlag) { return true; }
using StateFlags = FlagSet<StateFlag>;

// Options (View::options).
enum class OptionFlag : uint16_t {
  kSelectable = 0x0001,   // can be the current view (by mouse or Tab)
  kTopSelect = 0x0002,    // selecting it brings it to the front (windows)
  kFirstClick = 0x0004,   // the click that selects it is also handled by it
  kFramed = 0x0008,       // the owner window's frame draws a line around it
  kPreProcess = 0x0010,   // sees focused events before the current view
  kPostProcess = 0x0020,  // sees focused events after the current view
  kTileable = 0x0080,     // Desktop::Tile and Cascade arrange it
  kCenterX = 0x0100,      // centred horizontally when inserted
  kCenterY = 0x0200,      // centred vertically when inserted
  kCentered = 0x0300,
  kValidate = 0x0400,  // Valid(cmReleasedFocus) is asked before the focus leaves it
};
constexpr bool EnableFlagSet(OptionFlag) { return true; }
using OptionFlags = FlagSet<OptionFlag>;

// Grow modes (View::grow_mode): which edges follow the owner's lower-right
// corner when the owner changes size; kRelative scales windows instead.
enum class GrowFlag : uint8_t {
  kLoX = 0x01,
  kLoY = 0x02,
  kHiX = 0x04,
  kHiY = 0x08,
  kAll = 0x0F,
  kRelative = 0x10,
};
constexpr bool EnableFlagSet(GrowFlag) { return true; }
using GrowFlags = FlagSet<GrowFlag>;

// Drag modes (View::drag_mode and DragView).
enum class DragFlag : uint8_t {
  kMove = 0x01,
  kGrow = 0x02,
  kLimitLoX = 0x10,  // the left edge stays inside the limits
  kLimitLoY = 0x20,  // the top edge stays inside the limits
  kLimitHiX = 0x40,
  kLimitHiY = 0x80,
};
constexpr bool EnableFlagSet(DragFlag) { return true; }
using DragFlags = FlagSet<DragFlag>;

class View {
 public:
  explicit View(const Rect& bounds);
  // Takes itself out of its owner first when still inserted.
  virtual ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // --- Geometry (owner coordinates) -------------------------------------
  Point Origin() const { return origin_; }
  Point Size() const { return size_; }
  Rect GetBounds() const { return {origin_, origin_ + size_}; }
  Rect GetExtent() const { return {{0, 0}, size_}; }
  // Sets the bounds without drawing or limits (used by ChangeBounds).
  void SetBounds(const Rect& bounds);
  // Takes new bounds and redraws; groups also place their children.
  virtual void ChangeBounds(const Rect& bounds);
  // The smallest and largest size the view accepts. The default is 0x0 to
  // the owner's size (unbounded without an owner).
  virtual void SizeLimits(Point& min, Point& max) const;
  // The bounds this view takes when its owner's size changes by delta,
  // following grow_mode, kept within SizeLimits.
  virtual void CalcBounds(Rect& bounds, Point delta) const;
  // Moves/resizes within SizeLimits and redraws what changed on the screen.
  void Locate(Rect bounds);
  void MoveTo(int x, int y);
  void GrowTo(int width, int height);
  // Global <-> local coordinates.
  Point MakeGlobal(Point local) const;
  Point MakeLocal(Point global) const;
  bool MouseInView(Point global) const;
  bool ContainsMouse(const Event& event) const;  // visible and the mouse event inside

  // --- State and options ------------------------------------------------
  StateFlags State() const { return state_; }
  bool GetState(StateFlags mask) const { return state_.Has(mask); }
  // Sets or clears state bits and does what goes with them (redraw, focus
  // notices, cursor). Groups pass some bits on to their children.
  virtual void SetState(StateFlags state, bool enable);
  void Show();
  void Hide();
  bool Exposed() const { return state_.Has(StateFlag::kExposed); }

  OptionFlags options;
  // The kinds of events HandleEvent is given; add EventKind::kBroadcast to receive
  // notices (groups take every kind).
  EventMask event_mask = EventKind::kMouseDown | EventKind::kKeyDown | EventKind::kCommand;
  GrowFlags grow_mode;
  DragFlags drag_mode = DragFlag::kLimitLoY;
  uint16_t help_ctx = kNoHelpContext;
  virtual uint16_t GetHelpCtx() const;

  // --- Owner chain and Z order ------------------------------------------
  Group* Owner() const { return owner_; }
  // The sibling directly in front of / behind this view, or nullptr.
  View* Above() const;
  View* Below() const;
  // The modal view the event loop is running (the program when none is).
  static View* TopView();
  // Brings the view to the front of its owner.
  void MakeFirst();
  // Puts the view directly in front of target (nullptr: to the very back).
  void PutInFrontOf(View* target);

  // --- Focus ------------------------------------------------------------
  // Makes the view its owner's current view (to the front when OptionFlag::kTopSelect).
  void Select();
  // Selects the view and every owner up to the program, asking the view
  // that loses the focus (when it has OptionFlag::kValidate) first. False when refused.
  bool Focus();

  // --- Drawing ----------------------------------------------------------
  // Draws every cell of the view. The default fills with spaces in colour 1.
  virtual void Draw();
  // Draws when exposed (or marks the locked owner for a redraw), then
  // places the cursor.
  void DrawView();
  // Entry i of this view's palette names entry i of its owner's.
  virtual std::string_view GetPalette() const { return {}; }
  // Colour index -> attribute through the palette chain; index 0 or beyond
  // a palette on the way gives kErrorAttr.
  uint8_t MapColor(uint8_t index) const;
  // Two indices (low byte, high byte) -> two attributes. A high index of 0
  // gives 0.
  uint16_t GetColor(uint16_t indices) const;
  // Writes a buffer's first w cells to each of the rows y..y+h-1 (WriteLine)
  // or successive lines of it (WriteBuf: row r takes cells r*w .. r*w+w-1).
  void WriteLine(int x, int y, int w, int h, const DrawBuffer& buffer);
  void WriteBuf(int x, int y, int w, int h, const DrawBuffer& buffer);
  void WriteBuf(int x, int y, int w, int h, const term::Cell* cells);
  // count copies of ch in the attribute of colour index color.
  void WriteChar(int x, int y, char32_t ch, uint8_t color, int count);
  // CP437 bytes / UTF-8 text in the attribute of colour index color.
  void WriteStr(int x, int y, std::string_view cp437, uint8_t color);
  void WriteUtf8(int x, int y, std::string_view utf8, uint8_t color);

  // --- Cursor (view coordinates) ----------------------------------------
  void SetCursor(int x, int y);
  Point Cursor() const { return cursor_; }
  void ShowCursor() { SetState(StateFlag::kCursorVisible, true); }
  void HideCursor() { SetState(StateFlag::kCursorVisible, false); }
  void NormalCursor() { SetState(StateFlag::kCursorInsert, false); }
  void BlockCursor() { SetState(StateFlag::kCursorInsert, true); }

  // --- Events -----------------------------------------------------------
  // The default: a mouse press on a selectable view that is not selected
  // selects it (and the click is consumed unless OptionFlag::kFirstClick is set).
  virtual void HandleEvent(Event& event);
  // Marks the event handled: what = EventKind::kNothing, info = this.
  void ClearEvent(Event& event);
  // The next event from the program (queue first, then the terminal).
  virtual void GetEvent(Event& event);
  // Queues an event for the program's next GetEvent.
  virtual void PutEvent(const Event& event);
  // Reads events until one of the kinds in mask or a button release comes;
  // false on the release (or when input ends: the event is put back).
  bool MouseEvent(Event& event, EventMask mask);
  // Moves or resizes the view with the mouse (the press is in event) or,
  // when event is the command cmResize, with the keyboard: arrows move,
  // Shift+arrows resize, Enter ends, Esc puts the bounds back.
  void DragView(Event& event, DragFlags mode, const Rect& limits, Point min_size, Point max_size);

  // --- Validation and modal runs ----------------------------------------
  // May the view go away / let the focus go / end its modal run with this
  // command? cmValid asks whether it was built completely.
  virtual bool Valid(uint16_t command);
  // Runs the view's own modal loop (groups); the default returns cmCancel.
  virtual uint16_t Execute();
  // Ends the modal run of the top view with this command.
  virtual void EndModal(uint16_t command);
  // Called on every view when a group comes to life (inserted views after
  // the owner's first draw); the default does nothing.
  virtual void Awaken() {}

  // --- The command set (shared by the whole program) ---------------------
  static bool CommandEnabled(uint16_t command);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static void EnableCommands(const CommandSet& commands);
  static void DisableCommands(const CommandSet& commands);
  static void EnableCommandRange(uint16_t first, uint16_t last);
  static void DisableCommandRange(uint16_t first, uint16_t last);
  static CommandSet GetCommands();
  static void SetCommands(const CommandSet& commands);
  // True once the enabled set changed since the last command-set-changed
  // notice; the program's Idle() sends the notice and clears it.
  static bool CommandSetChanged();
  static void ClearCommandSetChanged();
  // Everything enabled except the window commands (close, zoom, resize,
  // next, prev), which windows enable while one is selected.
  static void ResetCommands();

  // Removes the view from its owner now and deletes it once the event being
  // handled is done (the program's loop, or FlushDestroyed()).
  static void Destroy(View* view);
  static void FlushDestroyed();

 protected:
  // The screen the view tree draws into (the top owner's), or nullptr.
  term::ScreenBuffer* DrawTarget() const;
  // Writes cells of one row (view coordinates) through the clipping chain.
  void WriteCells(int x, int y, const term::Cell* cells, int count);
  // Repositions the terminal cursor for the focused view.
  void ResetCursor();

 private:
  friend class Group;
  friend class Program;

  Group* owner_ = nullptr;
  Point origin_;
  Point size_;
  Point cursor_;
  StateFlags state_ = StateFlag::kVisible;
};

// Sends an event straight to receiver's HandleEvent. Returns the info of
// the event after handling when a view consumed it (ClearEvent puts the
// handler there), else nullptr. Safe with receiver == nullptr.
void* Message(View* receiver, EventKind what, uint16_t command, void* info);

}  // namespace moldar::ui
