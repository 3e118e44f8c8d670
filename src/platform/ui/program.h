// Program: the root of the view tree. It owns the screen the views draw
// into, reads events from the terminal, and runs the event loop.
//
// Build a program by deriving from Application (application.h) or Program,
// overriding the Init... hooks, then calling Init() (the constructor does
// not call the hooks: C++ cannot reach a derived class from a base
// constructor). Run() calls Init() itself when it has not run yet.
//
//   class MyApp : public ui::Application {
//    public:
//     explicit MyApp(term::Terminal& t) : Application(t) { Init(); ... }
//     std::unique_ptr<View> InitMenuBar(const Rect& r) override;
//     void HandleEvent(Event& e) override;
//   };
//
// The loop: GetEvent takes queued events first, then asks the terminal with
// a timeout so that Idle() runs regularly; the event goes to HandleEvent
// (keys and presses on the status line go to the status line first, so its
// keys work in modal dialogs too). cmQuit ends the loop. A terminal resize
// resizes the whole tree; the end of the terminal's input ends the loop as
// if quit (and ends modal runs with cmCancel).
#pragma once

#include <memory>

#include "platform/term/screen_buffer.h"
#include "platform/term/terminal.h"
#include "platform/ui/event_queue.h"
#include "platform/ui/event_source.h"
#include "platform/ui/group.h"

namespace moldar::ui {

class Desktop;

// The display and input the program runs on. The application is handed one
// (the real terminal, or the headless one of the tests) and never names a
// back end itself.
using Terminal = term::Terminal;

// Screen modes: the text mode with the 8x8 font flag for 43/50 rows.
constexpr uint16_t kScreenBlackWhite80 = 0x0002;
constexpr uint16_t kScreenColor80 = 0x0003;
constexpr uint16_t kScreenMonochrome = 0x0007;
constexpr uint16_t kScreenFont8x8 = 0x0100;

class Program : public Group {
 public:
  explicit Program(term::Terminal& terminal, Clock clock = SteadyClock());
  ~Program() override;

  // The one running program (the last constructed), or nullptr.
  static Program* Current();

  // Creates the status line, the menu bar and the desktop through the hooks
  // and inserts them (desktop at the back, then status line, then menu bar).
  // Does nothing the second time.
  void Init();
  bool Initialised() const { return initialised_; }

  // Hooks. bounds is the whole screen for the menu bar and the status line;
  // the desktop gets what they leave (rows above the status line and below
  // the menu bar). The defaults: no menu bar, no status line, a Desktop.
  virtual std::unique_ptr<View> InitMenuBar(const Rect& bounds);
  virtual std::unique_ptr<View> InitStatusLine(const Rect& bounds);
  virtual std::unique_ptr<Desktop> InitDesktop(const Rect& bounds);

  Desktop* GetDesktop() const { return desktop_; }
  View* MenuBar() const { return menu_bar_; }
  View* StatusLine() const { return status_line_; }

  // Runs the event loop until cmQuit (or the end of input).
  void Run();
  uint16_t Execute() override;

  void GetEvent(Event& event) override;
  void PutEvent(const Event& event) override;
  void HandleEvent(Event& event) override;
  // What no view took: Ctrl-Z suspends, F1 shows help.
  void EventError(Event& event) override;
  // Gives the terminal back to the shell until the shell continues the
  // program, then draws the whole screen again. False when the terminal
  // cannot be suspended (then nothing happens). cmSuspend does this, and
  // so does Ctrl-Z when no view takes it.
  virtual bool Suspend();
  // Help for a help context: the help window of help.h over the screen
  // until Esc. cmHelp and F1 (when no view takes it) show the help of the
  // view in front.
  virtual void ShowHelp(uint16_t context);
  // Called when no event is waiting (and at least every idle_timeout_ms
  // while events keep coming): the status line is told (cmIdle) and a
  // changed command set is broadcast (cmCommandSetChanged).
  virtual void Idle();
  // Milliseconds GetEvent waits for the terminal before Idle() runs.
  int idle_timeout_ms = 100;

  // Validates a window (a view that failed to build, Valid(cmValid) false,
  // is deleted and nullptr returned), then inserts it into the desktop,
  // which owns it from then on.
  template <class T>
  T* InsertWindow(std::unique_ptr<T> window) {
    T* p = window.get();
    return InsertValidWindow(std::move(window)) != nullptr ? p : nullptr;
  }
  // Runs a dialog the caller owns: validates it (cmCancel without running
  // it when it failed to build), runs it modally on the desktop and takes it
  // out again. The caller reads its values afterwards and deletes it.
  uint16_t ExecuteDialog(View& dialog);
  // The same for a dialog nobody reads back: deleted when the run is over.
  uint16_t ExecuteDialog(std::unique_ptr<View> dialog);

  // Palettes: one editable application palette per kind; the current kind
  // also sets the terminal's display mode.
  std::string_view GetPalette() const override;
  PaletteKind GetPaletteKind() const { return palette_kind_; }
  void SetPaletteKind(PaletteKind kind);
  Palette& AppPalette(PaletteKind kind) { return palettes_[static_cast<int>(kind)]; }
  Palette& AppPalette() { return AppPalette(palette_kind_); }
  // Back to the standard palette of a kind.
  void ResetPalette(PaletteKind kind);

  // The screen mode: kScreenColor80 / kScreenBlackWhite80 / kScreenMonochrome by palette kind, with
  // kScreenFont8x8 when 43/50 rows were asked for (or the terminal started with
  // 43 rows or more). SetScreenMode asks the terminal for 50 or 25 rows and
  // takes whatever size it then has.
  uint16_t ScreenMode() const;
  void SetScreenMode(uint16_t mode);

  // Takes a new screen size: the screen buffer and every view follow. The
  // menu bar keeps the top rows, the status line the bottom rows and the
  // desktop what lies between, whatever sizes the screen went through.
  void SetScreenSize(int width, int height);
  // Draws everything again.
  void RedrawAll();
  // Shows the screen on the terminal with the focused view's cursor.
  void Flush();

  term::Terminal& GetTerminal() { return terminal_; }
  const term::ScreenBuffer& Screen() const { return screen_; }
  EventSource& Events() { return source_; }
  // True once the terminal reported the end of its input.
  bool InputClosed() const { return input_closed_; }

 protected:
  term::Terminal& terminal_;
  term::ScreenBuffer screen_;

 private:
  friend class View;
  void PlaceCursor();
  View* InsertValidWindow(std::unique_ptr<View> window);
  // Puts the menu bar on the top rows, the status line on the bottom rows
  // (each as high as when it was made) and the desktop between them.
  void LayoutStandardViews();

  EventSource source_;
  EventQueue queue_;
  Desktop* desktop_ = nullptr;
  View* menu_bar_ = nullptr;
  View* status_line_ = nullptr;
  int menu_rows_ = 0;
  int status_rows_ = 0;
  PaletteKind palette_kind_ = PaletteKind::kColor;
  Palette palettes_[3];
  bool font8x8_ = false;
  bool initialised_ = false;
  bool input_closed_ = false;
  int64_t last_idle_ = 0;
  Program* previous_ = nullptr;
};

}  // namespace moldar::ui
