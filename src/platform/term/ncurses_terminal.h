// The real terminal, through ncursesw: cells drawn as Unicode in the
// terminal's 16 colours, keys decoded to PC codes, xterm SGR mouse reports,
// resizes, and the terminal restored on every way out.
#pragma once

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "input_parser.h"
#include "terminal.h"

namespace moldar::term {

struct NcursesOptions {
  FILE* in = stdin;
  FILE* out = stdout;
  const char* term_type = nullptr;  // nullptr: $TERM
  // Restore the terminal at exit and on fatal signals; SIGHUP ends input.
  bool exit_handlers = true;
  // Take part in job control: SIGTSTP gives the terminal back to the shell
  // before the process stops, and `fg` brings the screen back.
  bool job_control = true;
  bool mouse = true;
  // Ask for extended key reports (xterm modifyOtherKeys), with which a
  // terminal that offers them tells Ctrl-I from Tab and Ctrl-M from Enter.
  bool extended_keys = true;
  // How long a terminal library waits after Esc for the rest of a key sequence.
  int esc_delay_ms = 25;
};

class NcursesTerminal : public Terminal {
 public:
  // Takes over the terminal. Only one can be open at a time. On failure
  // returns nullptr and says why in `error`.
  static std::unique_ptr<NcursesTerminal> Open(const NcursesOptions& options, std::string* error);
  ~NcursesTerminal() override;  // gives the terminal back as it was

  NcursesTerminal(const NcursesTerminal&) = delete;
  NcursesTerminal& operator=(const NcursesTerminal&) = delete;

  Size GetSize() const override;
  void Present(const ScreenBuffer& screen) override;
  void SetCursor(Point where, CursorShape shape) override;
  bool ReadEvent(InputEvent& event, int timeout_ms) override;
  void Bell() override;
  void SetDisplayMode(DisplayMode mode) override;
  bool RequestRows(int rows) override;
  bool Suspend() override;

  // Draws every cell on the next Present, as after a resize.
  void Invalidate() { full_redraw_ = true; }
  int Colors() const { return colors_; }

 private:
  struct Impl;
  explicit NcursesTerminal(std::unique_ptr<Impl> impl);
  static void RestoreActive();  // at exit
  static Impl* active_;

  void ApplyCursor();
  bool DrawCell(int x, int y, const Cell& cell);
  bool InputClosed();
  bool TakeReady(InputEvent& event);
  // After SIGCONT: the whole screen is drawn again on the next Present and
  // a kResize event with the size now is queued.
  void Resumed();

  std::unique_ptr<Impl> impl_;
  InputParser parser_;
  std::deque<InputEvent> ready_;  // decoded events not yet handed out
  ScreenBuffer shown_;            // what the terminal shows, as last presented
  bool full_redraw_ = true;
  DisplayMode mode_ = DisplayMode::kColor;
  int colors_ = 0;
  Point cursor_;
  CursorShape cursor_shape_ = CursorShape::kHidden;
  int idle_eof_count_ = 0;
  bool closed_ = false;
};

}  // namespace moldar::term
