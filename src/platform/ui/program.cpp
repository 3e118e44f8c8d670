/*
 * Runs an application's event loop over one terminal. Run creates the standard views on first use,
 * draws them and enters Execute, where GetEvent takes a queued event or reads the terminal,
 * HandleEvent passes it to the views, and EventError gets what is left over. The picture is kept
 * in screen_, and Flush presents it before the program waits for input. Resizing goes through
 * SetScreenSize, which lays out the bars and the desktop again before redrawing.
 */
#include "platform/ui/program.h"

#include <algorithm>

#include "platform/text/pc_keys.h"
#include "platform/ui/desktop.h"
#include "platform/ui/help.h"
#include "platform/ui/internal.h"

namespace moldar::ui {

namespace {
Program* g_current = nullptr;

term::DisplayMode DisplayModeOf(PaletteKind kind) {
  switch (kind) {
    case PaletteKind::kBlackWhite:
      return term::DisplayMode::kBlackWhite;
    case PaletteKind::kMonochrome:
      return term::DisplayMode::kMonochrome;
    case PaletteKind::kColor:
      break;
  }
  return term::DisplayMode::kColor;
}
}  // namespace

Program::Program(term::Terminal& terminal, Clock clock)
    : Group(Rect(0, 0, terminal.GetSize().width, terminal.GetSize().height)),
      terminal_(terminal),
      screen_(terminal.GetSize().width, terminal.GetSize().height),
      source_(terminal, std::move(clock)) {
  state_ = StateFlag::kVisible | StateFlag::kSelected | StateFlag::kFocused | StateFlag::kModal | StateFlag::kExposed;
  options = {};
  grow_mode = {};
  // The cast relies on the PaletteKind values being 0 to 2. Each program keeps its own copies,
  // which ResetPalette can restore.
  for (int k = 0; k < 3; ++k) palettes_[k] = StandardAppPalette(static_cast<PaletteKind>(k));
  font8x8_ = terminal.GetSize().height >= 43;
  // Programs can nest: the newest is the current one, and its destructor makes the previous one
  // current again.
  previous_ = g_current;
  g_current = this;
  ResetCommands();
  terminal_.SetDisplayMode(DisplayModeOf(palette_kind_));
}

Program::~Program() {
  FlushDestroyed();
  if (RawTopView() == this) SetTopView(nullptr);
  // Children go while the Program's own members still exist; left to the Group destructor, they
  // would outlive the screen, the event source and the palettes. The view pointers cleared below
  // do not own anything.
  DeleteChildren();
  FlushDestroyed();
  desktop_ = nullptr;
  menu_bar_ = nullptr;
  status_line_ = nullptr;
  if (g_current == this) g_current = previous_;
}

Program* Program::Current() { return g_current; }

// Later calls do nothing. Both bars are made before the desktop because it gets the rows between
// them: on 25 rows with one-row bars it spans y 1 to 24, the end exclusive. A hook that returns
// nullptr leaves its edge to the desktop.
void Program::Init() {
  if (initialised_) return;
  initialised_ = true;
  Rect r = GetExtent();
  std::unique_ptr<View> status = InitStatusLine(r);
  std::unique_ptr<View> menu = InitMenuBar(r);
  Rect d = r;
  if (menu) d.a.y = std::max(d.a.y, menu->GetBounds().b.y);
  if (status) d.b.y = std::min(d.b.y, status->GetBounds().a.y);
  if (d.b.y < d.a.y) d.b.y = d.a.y;
  std::unique_ptr<Desktop> desk = InitDesktop(d);
  // The heights are read before the views are moved away below; LayoutStandardViews needs them at
  // every resize.
  if (menu) menu_rows_ = menu->Size().y;
  if (status) status_rows_ = status->Size().y;
  if (desk) desktop_ = Insert(std::move(desk));
  if (status) status_line_ = Insert(std::move(status));
  if (menu) menu_bar_ = Insert(std::move(menu));
}

void Program::LayoutStandardViews() {
  int w = Size().x, h = Size().y;
  int top = std::min(menu_rows_, h);
  // On a screen too low for both bars the desktop becomes empty instead of getting a negative
  // height: with one row and one-row bars, top and bottom are both 1.
  int bottom = std::max(top, h - status_rows_);
  if (menu_bar_) menu_bar_->ChangeBounds(Rect(0, 0, w, top));
  if (status_line_) status_line_->ChangeBounds(Rect(0, h - status_rows_, w, h));
  if (desktop_) desktop_->ChangeBounds(Rect(0, top, w, bottom));
}

std::unique_ptr<View> Program::InitMenuBar(const Rect&) { return nullptr; }
std::unique_ptr<View> Program::InitStatusLine(const Rect&) { return nullptr; }
std::unique_ptr<Desktop> Program::InitDesktop(const Rect& bounds) { return std::make_unique<Desktop>(bounds); }

void Program::Run() {
  Init();
  View* saved_top = RawTopView();
  SetTopView(this);
  RedrawAll();
  Awaken();
  Execute();
  SetTopView(saved_top);
  Flush();
}

// Valid can refuse the end command, for example cmQuit; end_state_ is then reset and the loop goes
// on. Once the input is closed Valid is not asked, since no further input could answer a question.
uint16_t Program::Execute() {
  for (;;) {
    end_state_ = 0;
    while (end_state_ == 0) {
      Event e;
      GetEvent(e);
      HandleEvent(e);
      if (e.what != EventKind::kNothing) EventError(e);
      FlushDestroyed();
      // Ends the loop even if a view consumed the cmQuit that GetEvent made for the closed input.
      if (input_closed_ && end_state_ == 0) end_state_ = cmQuit;
    }
    if (input_closed_ || Valid(end_state_)) break;
  }
  return end_state_;
}

// Queued events come first, and the screen is flushed only when the queue is empty, so a run of
// queued events costs one update. Resizes are handled here and never returned. A timeout runs Idle
// and returns an empty event, so callers must accept kNothing.
void Program::GetEvent(Event& event) {
  event = Event{};
  if (!queue_.Get(event)) {
    Flush();
    for (;;) {
      term::Size size;
      EventSource::Result r = source_.Read(event, idle_timeout_ms, &size);
      if (r == EventSource::Result::kEvent) break;
      if (r == EventSource::Result::kResize) {
        SetScreenSize(size.width, size.height);
        Flush();
        continue;
      }
      if (r == EventSource::Result::kClosed) {
        input_closed_ = true;
        event = Event::Command(cmQuit);
        break;
      }
      event = Event{};
      last_idle_ = source_.Now();
      Idle();
      break;
    }
  }
  // A steady stream of input must not starve the idle work (clock, status
  // line, command set notices).
  if (event.what != EventKind::kNothing && source_.Now() - last_idle_ >= idle_timeout_ms) {
    last_idle_ = source_.Now();
    Idle();
  }
  // The status line sees each key before the caller does and may change the event in place. It
  // gets a mouse press only when it is the first child found under the pointer, so a view in front
  // of it keeps its clicks.
  if (status_line_ && (status_line_->State() & StateFlag::kVisible)) {
    if (event.what == EventKind::kKeyDown || (event.what == EventKind::kMouseDown && FirstThat([&](View* v) {
                                                                                       return v->ContainsMouse(event);
                                                                                     }) == status_line_))
      status_line_->HandleEvent(event);
  }
}

void Program::PutEvent(const Event& event) { queue_.Put(event); }

void Program::HandleEvent(Event& event) {
  if (event.what == EventKind::kKeyDown) {
    char c = text::PcAltChar(event.key.code);
    // Alt plus a digit from 1 to 9 selects a window: Alt+3 broadcasts the number 3, carried in the
    // pointer argument itself. The key is cleared only if a view answers; otherwise it goes on to
    // the children.
    if (c >= '1' && c <= '9' && desktop_) {
      if (Message(desktop_, EventKind::kBroadcast, cmSelectWindowNum,
                  reinterpret_cast<void*>(static_cast<intptr_t>(c - '0'))))
        ClearEvent(event);
    }
  }
  Group::HandleEvent(event);
  // Commands are examined after the children had their turn, so a view can take cmQuit, cmSuspend
  // or cmHelp for itself.
  if (event.what != EventKind::kCommand) return;
  switch (event.message.command) {
    case cmQuit:
      EndModal(cmQuit);
      ClearEvent(event);
      break;
    case cmSuspend:
      ClearEvent(event);
      Suspend();
      break;
    case cmHelp: {
      ClearEvent(event);
      View* top = TopView();
      ShowHelp(top ? top->GetHelpCtx() : kNoHelpContext);
      break;
    }
    default:
      break;
  }
}

// Last resort for events nobody consumed: suspend and help work from here both as commands and as
// the keys Ctrl+Z and F1.
void Program::EventError(Event& event) {
  if (event.what == EventKind::kCommand && (event.message.command == cmSuspend || event.message.command == cmHelp)) {
    // Copied first because the event is cleared before the command is acted on.
    const uint16_t command = event.message.command;
    ClearEvent(event);
    if (command == cmSuspend) {
      Suspend();
    } else {
      View* top = TopView();
      ShowHelp(top ? top->GetHelpCtx() : kNoHelpContext);
    }
    return;
  }
  if (event.what != EventKind::kKeyDown) return;
  if (event.key.code == text::kKeyCtrlZ) {
    ClearEvent(event);
    Suspend();
  } else if (event.key.code == text::kKeyF1) {
    ClearEvent(event);
    View* top = TopView();
    ShowHelp(top ? top->GetHelpCtx() : kNoHelpContext);
  }
}

bool Program::Suspend() {
  if (!terminal_.Suspend()) return false;
  // The resize event the terminal queued draws everything again.
  return true;
}

void Program::ShowHelp(uint16_t context) { RunHelp(*this, context); }

void Program::Idle() {
  if (status_line_) Message(status_line_, EventKind::kBroadcast, cmIdle, nullptr);
  if (CommandSetChanged()) {
    // Cleared before the broadcast, so that a change made by a receiver is announced at the next
    // idle call instead of being lost.
    ClearCommandSetChanged();
    Message(this, EventKind::kBroadcast, cmCommandSetChanged, nullptr);
  }
}

// Takes ownership in every case: a window that fails Valid is destroyed on return and the result
// is nullptr.
View* Program::InsertValidWindow(std::unique_ptr<View> window) {
  if (!window || !window->Valid(cmValid)) return nullptr;
  Group* host = desktop_ != nullptr ? static_cast<Group*>(desktop_) : this;
  return host->Insert(std::move(window));
}

uint16_t Program::ExecuteDialog(View& dialog) {
  if (!dialog.Valid(cmValid)) return cmCancel;
  return desktop_ ? desktop_->ExecView(&dialog) : ExecView(&dialog);
}

// The dialog is destroyed when this returns. A caller that must read its fields afterwards keeps
// ownership and uses the overload taking a reference.
uint16_t Program::ExecuteDialog(std::unique_ptr<View> dialog) {
  if (!dialog) return cmCancel;
  return ExecuteDialog(*dialog);
}

std::string_view Program::GetPalette() const { return palettes_[static_cast<int>(palette_kind_)]; }

void Program::SetPaletteKind(PaletteKind kind) {
  palette_kind_ = kind;
  terminal_.SetDisplayMode(DisplayModeOf(kind));
  RedrawAll();
}

// Restores the table only; the screen keeps its old colours until the next redraw.
void Program::ResetPalette(PaletteKind kind) { palettes_[static_cast<int>(kind)] = StandardAppPalette(kind); }

uint16_t Program::ScreenMode() const {
  uint16_t mode = kScreenColor80;
  if (palette_kind_ == PaletteKind::kBlackWhite) mode = kScreenBlackWhite80;
  if (palette_kind_ == PaletteKind::kMonochrome) mode = kScreenMonochrome;
  if (font8x8_) mode |= kScreenFont8x8;
  return mode;
}

void Program::SetScreenMode(uint16_t mode) {
  font8x8_ = (mode & kScreenFont8x8) != 0;
  uint16_t base = mode & 0xFF;
  PaletteKind kind = base == kScreenMonochrome     ? PaletteKind::kMonochrome
                     : base == kScreenBlackWhite80 ? PaletteKind::kBlackWhite
                                                   : PaletteKind::kColor;
  if (kind != palette_kind_) {
    palette_kind_ = kind;
    terminal_.SetDisplayMode(DisplayModeOf(kind));
  }
  terminal_.RequestRows(font8x8_ ? 50 : 25);
  // The size is read back rather than assumed, because the terminal may not grant the rows
  // requested.
  term::Size s = terminal_.GetSize();
  if (s.width != Size().x || s.height != Size().y)
    SetScreenSize(s.width, s.height);
  else
    RedrawAll();
}

// Does nothing only when both the view and the screen buffer already have the size. ChangeBounds
// must precede LayoutStandardViews, which computes the bars and the desktop from Size().
void Program::SetScreenSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Size().x && height == Size().y && screen_.Width() == width && screen_.Height() == height) return;
  screen_.Resize(width, height);
  Lock();
  ChangeBounds(Rect(0, 0, width, height));
  LayoutStandardViews();
  Unlock();
  RedrawAll();
}

void Program::RedrawAll() { DrawView(); }

// Follows the current child down to the innermost view and shows its cursor only if that view is
// visible, focused and wants one, and the cell lies inside it.
void Program::PlaceCursor() {
  View* v = this;
  while (auto* g = dynamic_cast<Group*>(v)) {
    if (!g->Current()) break;
    v = g->Current();
  }
  StateFlags need = StateFlag::kVisible | StateFlag::kCursorVisible | StateFlag::kFocused;
  bool shown = false;
  Point c = v->Cursor();
  if (v != this && v->State().Has(need) && v->GetExtent().Contains(c)) {
    // Asks about the single cell under the cursor; the callback runs only if some of it is
    // visible, so a covered cursor stays hidden.
    VisibleSpans(v, c.y, c.x, c.x + 1, [&](int, int, int, int, bool) { shown = true; });
  }
  if (shown) {
    terminal_.SetCursor(v->MakeGlobal(c), (v->State() & StateFlag::kCursorInsert) ? term::CursorShape::kBlock
                                                                                  : term::CursorShape::kUnderline);
  } else {
    terminal_.SetCursor({0, 0}, term::CursorShape::kHidden);
  }
}

// The cursor is worked out anew at each flush, so a change of focus or cursor position needs no
// terminal call of its own.
void Program::Flush() {
  PlaceCursor();
  terminal_.Present(screen_);
}

}  // namespace moldar::ui
