/*
 * Drives a real terminal through ncurses. Open installs the signal handlers, starts the screen,
 * sets the input modes and hands the handlers what they need to undo it; Restore is the normal way
 * back and takes effect once. Present draws the cells that changed since the last screen, and
 * ReadEvent feeds characters and key codes to the parser and returns events from ready_, where
 * resizes queue up with the keys. ncurses, g_terminal_open and active_ are global to the process,
 * so one terminal can be open at a time.
 */
#include "ncurses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>

#include "attr_style.h"
#include "exit_restore.h"
#include "ncurses_keys.h"
#include "platform/text/cp437.h"
#include "suspend_signal.h"

namespace moldar::term {
namespace {

// Turns on button reports, reports of drags, and the SGR form that the parser reads; kMouseOff
// undoes them in reverse order.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
constexpr char kExtendedKeysOn[] = "\x1b[>4;2m";
constexpr char kExtendedKeysOff[] = "\x1b[>4m";
// How long the rest of a begun escape sequence may take to arrive.
constexpr int kSequenceWaitMs = 50;

// Set once newterm has succeeded and cleared by Restore, so a failed Open can be tried again.
bool g_terminal_open = false;

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = write(fd, data, len);
    // An interrupted write is repeated and a short one goes on with the rest; other errors end it
    // quietly, leaving the output incomplete.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void WriteAll(int fd, const std::string& s) { WriteAll(fd, s.data(), s.size()); }

std::string Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Only the character type is taken from the environment: number formatting
// stays that of the "C" locale everywhere in the program.
void EnsureUtf8Locale() {
  // Has to happen before newterm and before Displayable, since ncurses and wcwidth both go by this
  // locale. If the environment's locale is not UTF-8, two common names are tried in turn.
  setlocale(LC_CTYPE, "");
  if (LocaleIsUtf8()) return;
  if (setlocale(LC_CTYPE, "C.UTF-8") && LocaleIsUtf8()) return;
  setlocale(LC_CTYPE, "en_US.UTF-8");
}

uint64_t NowMs() {
  struct timespec ts;
  // The monotonic clock keeps timeouts right when the system time is changed.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

bool WindowSize(int fd, Size& size) {
  struct winsize ws {};
  // A terminal that does not know its size can report 0, which counts as a failure.
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
  size = {ws.ws_col, ws.ws_row};
  return true;
}

// A code point that takes exactly one terminal column.
wchar_t Displayable(char32_t ch) {
  // Control codes are drawn as their CP437 glyphs; sent raw, they would act on the terminal.
  if (ch < 0x20) return static_cast<wchar_t>(text::Cp437ToUnicode(static_cast<uint8_t>(ch)));
  if (ch < 0x7F) return static_cast<wchar_t>(ch);
  if (ch == 0x7F) return static_cast<wchar_t>(text::Cp437ToUnicode(0x7F));
  if (ch < 0xA0) return L'?';
  if (ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000)) return L'?';
  // Wide characters (2 columns) and combining marks (0) would put the rest of the row out of line
  // with the screen buffer, so they are replaced.
  if (wcwidth(static_cast<wchar_t>(ch)) == 1) return static_cast<wchar_t>(ch);
  static const wchar_t replacement = wcwidth(0xFFFD) == 1 ? 0xFFFD : L'?';
  return replacement;
}

}  // namespace

// Owns the ncurses screen and remembers which modes were switched on, so that Restore undoes just
// those.
struct NcursesTerminal::Impl {
  NcursesOptions options;
  SCREEN* screen = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool mouse_on = false;
  bool keys_on = false;
  bool restored = false;
  // Indexed by the cell's attribute, so each style and its colour pair are worked out once, until
  // a change of display mode invalidates them.
  struct StyleCache {
    bool valid = false;
    attr_t attrs = A_NORMAL;
    int pair = 0;
  } styles[256];

  void Restore() {
    if (restored) return;
    // Set first, since both the destructor and RestoreActive come here and the screen may be
    // deleted only once.
    restored = true;
    set_term(screen);
    std::string off;
    if (mouse_on) off += kMouseOff;
    if (keys_on) off += kExtendedKeysOff;
    // Mouse and key modes are unknown to endwin, so they are switched off by hand before it.
    WriteAll(out_fd, off);
    endwin();
    delscreen(screen);
    screen = nullptr;
    // The handlers go last, so a signal that arrives during the steps above still finds them in
    // place.
    if (options.job_control) DisarmSuspend();
    DisarmExitRestore();
    g_terminal_open = false;
  }
};

namespace {

// A full screen needs to move the cursor anywhere and clear the screen; a
// terminal without that (TERM=dumb, a printing terminal) is refused before
// anything is drawn. An unknown type is left to newterm, which names it.
bool CanAddressCursor(const char* type, int fd, std::string* why) {
  // setupterm replaces the current terminal, so the old one is kept and put back on both ways out.
  TERMINAL* const saved = cur_term;
  int err = 0;
  if (setupterm(type, fd, &err) != OK) {
    set_curterm(saved);
    return true;
  }
  auto present = [](const char* cap) {
    const char* s = tigetstr(cap);
    return s != nullptr && s != reinterpret_cast<char*>(-1);
  };
  const bool ok = present("cup") && present("clear");
  TERMINAL* const probe = cur_term;
  // The probe must stop being the current terminal before it is freed, and tigetstr reads the
  // current one, so the capabilities are checked above.
  set_curterm(saved);
  del_curterm(probe);
  if (!ok) *why = std::string("the terminal type ") + type + " cannot move the cursor or clear the screen";
  return ok;
}

}  // namespace

NcursesTerminal::Impl* NcursesTerminal::active_ = nullptr;

// Static and without arguments, so that it fits the plain function pointer in ExitRestore; active_
// tells it which terminal to restore.
void NcursesTerminal::RestoreActive() {
  if (active_) active_->Restore();
  active_ = nullptr;
}

std::unique_ptr<NcursesTerminal> NcursesTerminal::Open(const NcursesOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<NcursesTerminal> {
    if (error) *error = why;
    return nullptr;
  };
  if (g_terminal_open) return fail("a terminal is already open");
  if (!options.in || !options.out) return fail("no terminal streams");
  // A redirected stream is no screen: drawing into a file or a pipe would
  // only fill it with escape sequences, and keys could not be read.
  if (!isatty(fileno(options.in))) return fail("input is not a terminal");
  if (!isatty(fileno(options.out))) return fail("output is not a terminal");
  EnsureUtf8Locale();

  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->in_fd = fileno(options.in);
  impl->out_fd = fileno(options.out);
  ExitRestore restore;
  restore.fd = impl->out_fd;
  // Read before newterm and raw() change the mode, so this is the shell's own setting.
  restore.have_termios = tcgetattr(impl->out_fd, &restore.termios_state) == 0;

  const char* type = options.term_type ? options.term_type : getenv("TERM");
  if (!type || !*type) return fail("TERM is not set");
  if (std::string why; !CanAddressCursor(type, impl->out_fd, &why)) return fail(why);
  // Our handlers go in first: ncurses then leaves SIGINT, SIGTERM and
  // SIGTSTP to them.
  if (options.exit_handlers) ArmExitRestore(restore);
  SuspendRestore suspend;
  suspend.fd = impl->out_fd;
  suspend.have_shell_termios = restore.have_termios;
  suspend.shell_termios = restore.termios_state;
  if (options.job_control) ArmSuspend(suspend);
  impl->screen = newterm(type, options.out, options.in);
  if (!impl->screen) {
    if (options.job_control) DisarmSuspend();
    if (options.exit_handlers) DisarmExitRestore();
    return fail(std::string("cannot use the terminal type ") + type);
  }
  set_term(impl->screen);
  g_terminal_open = true;

  // Ctrl-C, Ctrl-Z and Ctrl-S now arrive as characters instead of raising signals or stopping the
  // output.
  raw();
  noecho();
  // Keeps Enter arriving as 13, which would otherwise be turned into a line feed and look like
  // Ctrl-J.
  nonl();
  // Lets ncurses decode the keys its terminfo entry names; they reach the parser through
  // FeedKeyCode.
  keypad(stdscr, TRUE);
  // Mouse reports are read by the input parser, never by ncurses.
  keyok(KEY_MOUSE, FALSE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // Keeps ncurses from breaking off a screen update when input is waiting.
  typeahead(-1);
  set_escdelay(options.esc_delay_ms);
  curs_set(0);
  int colors = 0;
  if (has_colors() && start_color() == OK) {
    colors = COLORS;
    use_default_colors();  // pair 0, used in monochrome, is the terminal's own colours
  }

  // Everything that must be undone, ready for a signal handler.
  if (options.mouse) restore.sequence += kMouseOff;
  if (options.extended_keys) restore.sequence += kExtendedKeysOff;
  // Attributes off, cursor visible, keypad mode off, and leaving the alternate screen last. A
  // capability the terminal lacks adds an empty string.
  restore.sequence += Capability("sgr0") + Capability("cnorm") + Capability("rmkx") + Capability("rmcup");
  restore.normal_restore = RestoreActive;

  // This first refresh sends the start-up output of ncurses, so the modes written directly below
  // come after it.
  wnoutrefresh(stdscr);
  doupdate();
  std::string on;
  if (options.mouse) on += kMouseOn;
  if (options.extended_keys) on += kExtendedKeysOn;
  WriteAll(impl->out_fd, on);
  impl->mouse_on = options.mouse;
  impl->keys_on = options.extended_keys;

  // Set before the handlers are armed again, because normal_restore works through active_.
  active_ = impl.get();
  if (options.exit_handlers) ArmExitRestore(restore);
  if (options.job_control) {
    suspend.leave = restore.sequence;
    // The way back in after a stop: alternate screen and keypad mode first, then the same modes as
    // at the start.
    suspend.enter = Capability("smcup") + Capability("smkx") + on;
    ArmSuspend(suspend);
  }

  std::unique_ptr<NcursesTerminal> terminal(new NcursesTerminal(std::move(impl)));
  terminal->colors_ = colors;
  return terminal;
}

// The key map asks the running screen for its codes, so this must come after newterm.
NcursesTerminal::NcursesTerminal(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), parser_(BuildNcursesKeyMap(NcursesKeyCodeOf)) {}

NcursesTerminal::~NcursesTerminal() {
  impl_->Restore();
  // Keeps RestoreActive from reaching an Impl that is about to be freed.
  if (active_ == impl_.get()) active_ = nullptr;
}

Size NcursesTerminal::GetSize() const {
  set_term(impl_->screen);
  return {COLS, LINES};
}

bool NcursesTerminal::DrawCell(int x, int y, const Cell& cell) {
  Impl::StyleCache& style = impl_->styles[cell.attr];
  if (!style.valid) {
    CellStyle s = StyleForAttribute(cell.attr, mode_, colors_);
    style.attrs = A_NORMAL;
    if (s.bold) style.attrs |= A_BOLD;
    if (s.underline) style.attrs |= A_UNDERLINE;
    if (s.reverse) style.attrs |= A_REVERSE;
    if (s.invisible) style.attrs |= A_INVIS;
    style.pair = 0;
    if (s.fg >= 0 && colors_ > 0) {
      // alloc_pair gives back an existing pair for the same colours or takes a new one; when none
      // is left, the cell falls back to pair 0.
      int pair = alloc_pair(s.fg, s.bg);
      style.pair = pair < 0 ? 0 : pair;
    }
    style.valid = true;
  }
  wchar_t text[2] = {Displayable(cell.ch), 0};
  cchar_t cc;
  int pair = style.pair;
  // The short argument cannot hold pairs above 0x7FFF, so the full number also goes in through the
  // last pointer.
  setcchar(&cc, text, style.attrs, static_cast<short>(pair > 0x7FFF ? 0 : pair), &pair);
  return mvwadd_wch(stdscr, y, x, &cc) == OK;
}

void NcursesTerminal::Present(const ScreenBuffer& screen) {
  set_term(impl_->screen);
  // The buffer and the terminal can differ in size around a resize, so what does not fit is cut
  // off.
  int width = std::min(screen.Width(), COLS);
  int height = std::min(screen.Height(), LINES);
  // With another size the old cells do not line up with the new ones, so everything is drawn
  // again.
  bool full = full_redraw_ || shown_.GetSize() != screen.GetSize();
  if (full) {
    werase(stdscr);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) DrawCell(x, y, screen.At(x, y));
  } else {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Cell& cell = screen.At(x, y);
        if (!(cell == shown_.At(x, y))) DrawCell(x, y, cell);
      }
  }
  shown_ = screen;
  full_redraw_ = false;
  // Comes after the cells, because drawing them moves the ncurses cursor.
  ApplyCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesTerminal::ApplyCursor() {
  switch (cursor_shape_) {
    case CursorShape::kHidden:
      curs_set(0);
      break;
    case CursorShape::kUnderline:
      curs_set(1);
      break;
    case CursorShape::kBlock:
      // A terminal without a very visible cursor answers ERR and gets the normal one.
      if (curs_set(2) == ERR) curs_set(1);
      break;
  }
  if (cursor_shape_ != CursorShape::kHidden && cursor_.x >= 0 && cursor_.y >= 0 && cursor_.x < COLS &&
      cursor_.y < LINES)
    wmove(stdscr, cursor_.y, cursor_.x);
}

void NcursesTerminal::SetCursor(Point where, CursorShape shape) {
  if (where == cursor_ && shape == cursor_shape_) return;
  cursor_ = where;
  cursor_shape_ = shape;
  set_term(impl_->screen);
  ApplyCursor();
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesTerminal::Bell() {
  set_term(impl_->screen);
  beep();
}

void NcursesTerminal::SetDisplayMode(DisplayMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  // The styles were computed for the old mode.
  for (auto& style : impl_->styles) style.valid = false;
  full_redraw_ = true;
}

bool NcursesTerminal::RequestRows(int rows) {
  if (rows <= 0 || rows > 500) return false;
  set_term(impl_->screen);
  Size before;
  if (!WindowSize(impl_->out_fd, before)) return false;
  if (before.height == rows) return false;
  // Large enough: rows is at most 500 and the width has at most five digits. Asking for 50 rows at
  // width 80 sends ESC[8;50;80t.
  char request[32];
  int n = std::snprintf(request, sizeof request, "\x1b[8;%d;%dt", rows, before.width);
  WriteAll(impl_->out_fd, request, static_cast<size_t>(n));
  // A terminal that honours the request resizes at once; the new size then
  // arrives as a kResize event.
  uint64_t until = NowMs() + 300;
  // Looks every 10 ms for up to 300 ms. Any change of size counts as success, even if the terminal
  // settled on another number of rows.
  while (NowMs() < until) {
    Size now;
    if (WindowSize(impl_->out_fd, now) && now != before) return true;
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

bool NcursesTerminal::Suspend() {
  if (!impl_->options.job_control || !SuspendNow()) return false;
  if (TakeResumed()) Resumed();
  return true;
}

void NcursesTerminal::Resumed() {
  set_term(impl_->screen);
  // The shell drew over the screen: nothing of what ncurses thinks is shown
  // can be trusted, the cursor's visibility included.
  clearok(curscr, TRUE);
  full_redraw_ = true;
  // ncurses sends nothing when asked for the visibility it believes is set, so the opposite is set
  // first and ApplyCursor then really sends the wanted one.
  curs_set(cursor_shape_ == CursorShape::kHidden ? 1 : 0);
  ApplyCursor();
  InputEvent resize;
  resize.kind = InputKind::kResize;
  Size now;
  resize.size = WindowSize(impl_->out_fd, now) ? now : Size{COLS, LINES};
  // The window may have changed size while the program was stopped. The event then reports what
  // ncurses made of it, the size that Present will draw to.
  if (resize.size != Size{COLS, LINES}) resizeterm(resize.size.height, resize.size.width);
  resize.size = {COLS, LINES};
  ready_.push_back(resize);
}

bool NcursesTerminal::InputClosed() {
  if (HangupSeen()) return true;
  struct pollfd pfd = {impl_->in_fd, POLLIN, 0};
  // A zero timeout only looks and does not wait; an interrupted poll says nothing about the input
  // and is not taken as its end.
  if (poll(&pfd, 1, 0) < 0) return errno != EINTR && errno != EAGAIN;
  if (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  // Readable, yet nothing could be read, several times over: end of input.
  if (pfd.revents & POLLIN) return ++idle_eof_count_ >= 3;
  idle_eof_count_ = 0;
  return false;
}

bool NcursesTerminal::TakeReady(InputEvent& event) {
  while (parser_.Next(event)) ready_.push_back(event);
  // Parsed events were first moved behind those already waiting, so everything leaves in the order
  // it came.
  if (ready_.empty()) return false;
  event = ready_.front();
  ready_.pop_front();
  return true;
}

bool NcursesTerminal::ReadEvent(InputEvent& event, int timeout_ms) {
  if (TakeResumed()) Resumed();
  if (TakeReady(event)) return true;
  auto closed = [&] {
    // Remembered, so later calls report the end again without reading.
    closed_ = true;
    event = InputEvent{};
    event.kind = InputKind::kClosed;
    return true;
  };
  // Tested after TakeReady, so events already decoded are delivered before the end of input.
  if (closed_ || HangupSeen()) return closed();
  set_term(impl_->screen);
  uint64_t start = NowMs();
  for (;;) {
    if (TakeResumed()) Resumed();
    if (TakeReady(event)) return true;
    int wait;
    uint64_t elapsed = NowMs() - start;
    // A pending sequence sets the wait, whatever the caller's timeout. Otherwise the caller's
    // remaining time is used: of 100 ms with 30 gone, 70 are left, and a negative timeout waits
    // without limit.
    switch (parser_.Waiting()) {
      case InputParser::Wait::kAfterEsc:
        wait = 0;
        break;  // the terminal library has waited already
      case InputParser::Wait::kSequence:
        wait = kSequenceWaitMs;
        break;
      default:
        if (timeout_ms < 0)
          wait = -1;
        else
          wait = elapsed >= static_cast<uint64_t>(timeout_ms) ? 0 : static_cast<int>(timeout_ms - elapsed);
        break;
    }
    wtimeout(stdscr, wait);
    wint_t ch = 0;
    uint64_t before = NowMs();
    int r = wget_wch(stdscr, &ch);
    if (r == ERR) {
      // Nothing followed in time, so the parser settles what it has; the next turn returns the
      // resulting key, if there is one, before the timeout is looked at.
      if (parser_.Waiting() != InputParser::Wait::kNothing) {
        parser_.Flush();
        continue;
      }
      if (InputClosed()) return closed();
      if (timeout_ms >= 0 && NowMs() - start >= static_cast<uint64_t>(timeout_ms)) return false;
      if (wait != 0 && NowMs() - before < 2) {
        // Interrupted at once (a signal): do not spin.
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      continue;
    }
    // Input did arrive, so the empty reads counted by InputClosed start over.
    idle_eof_count_ = 0;
    if (r == KEY_CODE_YES && ch == KEY_RESIZE) {
      // ncurses has taken the new size already. Keys decoded before the
      // resize stay ahead of it.
      parser_.Flush();
      InputEvent resize;
      resize.kind = InputKind::kResize;
      resize.size = {COLS, LINES};
      full_redraw_ = true;
      while (parser_.Next(event)) ready_.push_back(event);
      ready_.push_back(resize);
      continue;
    }
    // wget_wch tells decoded keys from characters by its result, and the two must stay apart
    // because their numbers overlap: a key code is also a valid character value.
    if (r == KEY_CODE_YES)
      parser_.FeedKeyCode(static_cast<int>(ch));
    else
      parser_.FeedChar(static_cast<char32_t>(ch));
  }
}

}  // namespace moldar::term
