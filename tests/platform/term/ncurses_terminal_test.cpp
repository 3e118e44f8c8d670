// The ncurses back end on a pseudo-terminal: what it writes and what it
// decodes from what the terminal sends.
#include "platform/term/ncurses_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <cstdio>

#include "platform/text/pc_keys.h"
#include "pty_harness.h"

namespace moldar::term {
namespace {

using testing::PtyHarness;

// Gives each test a fresh 80x25 pseudo-terminal with the back end open on its slave side. Present
// writes there and TakeOutput collects the bytes; Send types at the master side and Read returns
// the decoded event.
class NcursesTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Open(80, 25));
    NcursesOptions options;
    options.in = pty_.In();
    options.out = pty_.Out();
    // The test process outlives the terminal, so it goes without exit handlers. The fatal signal
    // test keeps the default, but in a forked child.
    options.exit_handlers = false;
    std::string error;
    // The second type is tried only when the first cannot be opened; error then holds the last
    // failure.
    for (const char* type : {"tmux-256color", "xterm-256color"}) {
      options.term_type = type;
      terminal_ = NcursesTerminal::Open(options, &error);
      if (terminal_) break;
    }
    ASSERT_TRUE(terminal_) << error;
    // Keeps the opening sequences for the test that looks at them, and empties the buffer so that
    // later calls return only what the test itself caused.
    opening_output_ = pty_.TakeOutput();
  }

  // Closes the terminal while the pseudo-terminal's streams are still open, since closing writes
  // to them.
  void TearDown() override { terminal_.reset(); }

  // A timeout comes back as kNone, so callers need only compare the kind.
  InputEvent Read(int timeout_ms = 1000) {
    InputEvent ev;
    if (!terminal_->ReadEvent(ev, timeout_ms)) ev.kind = InputKind::kNone;
    return ev;
  }

  uint16_t KeyFor(const std::string& bytes) {
    pty_.Send(bytes);
    InputEvent ev = Read();
    // The message leaves out the first byte, usually Esc. The bytes must not be empty, or
    // substr(1) throws.
    EXPECT_EQ(ev.kind, InputKind::kKey) << "for " << bytes.substr(1);
    return ev.key.code;
  }

  ScreenBuffer FilledScreen() {
    ScreenBuffer screen(80, 25);
    // Each cell differs from its direct neighbours: A, B, C along the top row and B, C, D along
    // the next. A full draw therefore cannot be shortened by erasing or repeating.
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) screen.At(x, y) = Cell{static_cast<char32_t>(U'A' + (x + y) % 26), 0x1F};
    return screen;
  }

  PtyHarness pty_;
  std::unique_ptr<NcursesTerminal> terminal_;
  std::string opening_output_;
};

TEST_F(NcursesTerminalTest, OpeningTurnsOnSgrMouseReports) {
  // One search string checks the order as well as the presence of the three modes; closing must
  // turn them off in reverse.
  EXPECT_NE(opening_output_.find("\x1b[?1000h\x1b[?1002h\x1b[?1006h"), std::string::npos);
  EXPECT_EQ(terminal_->GetSize(), (Size{80, 25}));
  // The fixture's own terminal is still open at this point.
  EXPECT_FALSE(NcursesTerminal::Open(NcursesOptions{}, nullptr)) << "a second terminal must be refused";
}

TEST_F(NcursesTerminalTest, OneCellChangeWritesOnlyThatCell) {
  ScreenBuffer screen = FilledScreen();
  terminal_->Present(screen);
  std::string full = pty_.TakeOutput();
  // 80 by 25 is 2000 cells of at least one byte each, and colour and cursor sequences come on top.
  EXPECT_GT(full.size(), 2000u);

  terminal_->Present(screen);
  EXPECT_EQ(pty_.TakeOutput(), "") << "an unchanged screen writes nothing";

  screen.At(40, 12) = Cell{U'\u2550', 0x1F};
  terminal_->Present(screen);
  std::string one = pty_.TakeOutput();
  EXPECT_NE(one.find("\u2550"), std::string::npos);
  // Leaves room for a cursor move, colours and the three-byte glyph, but not for redrawing an
  // 80-column row.
  EXPECT_LT(one.size(), 64u) << "wrote " << one.size() << " bytes for one cell: " << ::testing::PrintToString(one);
}

TEST_F(NcursesTerminalTest, ColoursAndGlyphs) {
  ScreenBuffer screen(80, 25);
  screen.Fill(Cell{U' ', 0x07});
  screen.At(0, 0) = Cell{U'x', 0x1E};       // yellow on blue
  screen.At(1, 0) = Cell{U'y', 0xC1};       // blink bit: blue on bright red
  screen.At(2, 0) = Cell{0x01, 0x07};       // a control code shows its CP437 glyph
  screen.At(3, 0) = Cell{U'\u4E2D', 0x07};  // two columns wide: replaced
  terminal_->Present(screen);
  std::string out = pty_.TakeOutput();
  // The codes below follow from the attributes: foreground 14 becomes colour 11, sent as 90+3;
  // background 1 becomes 4, sent as 40+4; background 12 becomes 9, sent as 100+1. With fewer
  // colours the bright codes are not expected.
  if (terminal_->Colors() >= 16) {
    EXPECT_NE(out.find("93"), std::string::npos) << "bright yellow foreground";
    EXPECT_NE(out.find("44"), std::string::npos) << "blue background";
    EXPECT_NE(out.find("101"), std::string::npos) << "bright red background";
  }
  EXPECT_NE(out.find("\u263A"), std::string::npos);
  EXPECT_EQ(out.find("\u4E2D"), std::string::npos);
}

TEST_F(NcursesTerminalTest, KeysFromTheTerminal) {
  struct Case {
    const char* bytes;
    uint16_t code;
  };
  // The arrow key appears in both its forms, Esc O A and Esc [ A, because a terminal sends one or
  // the other depending on its cursor key mode.
  const Case cases[] = {
      {"\x1b[1;5D", text::kKeyCtrlLeft},
      {"\x1b[1;5C", text::kKeyCtrlRight},
      {"\x1b[1;5H", text::kKeyCtrlHome},
      {"\x1b[1;5F", text::kKeyCtrlEnd},
      {"\x1b[5;5~", text::kKeyCtrlPgUp},
      {"\x1b[6;5~", text::kKeyCtrlPgDn},
      {"\x1bOA", text::kKeyUp},
      {"\x1b[A", text::kKeyUp},
      {"\x1bOP", text::kKeyF1},
      {"\x1b[21~", text::kKeyF10},
      {"\x1b[17;2~", text::kKeyShiftF6},
      {"\x1b[15;5~", text::kKeyCtrlF5},
      {"\x1b[Z", text::kKeyShiftTab},
      {"\x1b[3~", text::kKeyDel},
      {"\x1bx", text::kKeyAltX},
      {"\r", text::kKeyEnter},
      {"\t", text::kKeyTab},
      {"\x0f", 0x180F},
      {"\x0e", 0x310E},
      {"\x7f", text::kKeyBack},
      {"\x1b[105;5u", 0x1709},
      {"\xc3\xa9", 0x0082},
      {"a", 0x1E61},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyFor(c.bytes), c.code) << "for " << c.bytes + 1;

  // Shift-Up has the same code as Up, so only the shift state tells them apart.
  pty_.Send("\x1b[1;2A");
  InputEvent shifted = Read();
  EXPECT_EQ(shifted.key.code, text::kKeyUp);
  EXPECT_TRUE(shifted.key.shift & text::kLeftShift);

  // A lone Esc is told from Alt-letter by the pause after it.
  pty_.Send("\x1b");
  EXPECT_EQ(Read().key.code, text::kKeyEsc);
  EXPECT_EQ(Read(50).kind, InputKind::kNone);
}

TEST_F(NcursesTerminalTest, MouseReports) {
  // Reports count from 1 and events from 0, so 3;4 arrives as (2,3). Adding 32 to the button marks
  // a drag, a final m a release, and 65 is the wheel turning down.
  pty_.Send("\x1b[<0;3;4M\x1b[<32;5;4M\x1b[<0;5;4m\x1b[<65;1;1M");
  // The declarators are initialised from left to right, so the four reads follow the order of the
  // reports.
  InputEvent down = Read(), drag = Read(), up = Read(), wheel = Read();
  ASSERT_EQ(down.kind, InputKind::kMouse);
  EXPECT_EQ(down.mouse.action, MouseAction::kDown);
  EXPECT_EQ(down.mouse.where, (Point{2, 3}));
  EXPECT_EQ(down.mouse.buttons, kLeftButton);
  EXPECT_EQ(drag.mouse.action, MouseAction::kMove);
  EXPECT_EQ(drag.mouse.where, (Point{4, 3}));
  EXPECT_EQ(up.mouse.action, MouseAction::kUp);
  EXPECT_EQ(up.mouse.buttons, 0);
  EXPECT_EQ(wheel.mouse.action, MouseAction::kWheelDown);
}

TEST_F(NcursesTerminalTest, ResizeArrivesAsAnEvent) {
  // The size must change before the signal is raised, because the signal itself carries no size.
  pty_.SetSize(100, 40);
  raise(SIGWINCH);  // the pty is not our controlling terminal: say it ourselves
  InputEvent ev = Read();
  ASSERT_EQ(ev.kind, InputKind::kResize);
  EXPECT_EQ(ev.size, (Size{100, 40}));
  EXPECT_EQ(terminal_->GetSize(), (Size{100, 40}));
}

TEST_F(NcursesTerminalTest, HangupEndsInput) {
  EXPECT_FALSE(terminal_->ReadEvent(*std::make_unique<InputEvent>(), 10));
  pty_.CloseMaster();
  InputEvent ev = Read(2000);
  EXPECT_EQ(ev.kind, InputKind::kClosed);
  EXPECT_EQ(Read(0).kind, InputKind::kClosed) << "stays closed";
}

TEST_F(NcursesTerminalTest, ClosingGivesTheTerminalBack) {
  struct termios raw_mode;
  ASSERT_EQ(tcgetattr(pty_.SlaveFd(), &raw_mode), 0);
  // Shows that opening really changed the mode; otherwise the checks after closing would prove
  // nothing.
  EXPECT_FALSE(raw_mode.c_lflag & ECHO);
  terminal_.reset();
  std::string out = pty_.TakeOutput();
  EXPECT_NE(out.find("\x1b[?1006l\x1b[?1002l\x1b[?1000l"), std::string::npos);
  struct termios restored;
  // SlaveFd is a descriptor separate from the streams the terminal used, so the settings can still
  // be read after it closes.
  ASSERT_EQ(tcgetattr(pty_.SlaveFd(), &restored), 0);
  EXPECT_TRUE(restored.c_lflag & ECHO);
  EXPECT_TRUE(restored.c_lflag & ICANON);
}

// Redirected streams are no screen: opening says so and draws nothing into
// the file or pipe, instead of filling it with escape sequences.
TEST(NcursesTerminalStreams, InputOrOutputThatIsNoTerminalIsRefused) {
  PtyHarness pty;
  ASSERT_TRUE(pty.Open(80, 25));
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  struct Case {
    const char* name;
    FILE* in;
    FILE* out;
    const char* why;
  };
  // Each case keeps one stream on a real terminal, so the refusal and its message must come from
  // the other.
  for (const Case& c : {Case{"output to a file", pty.In(), file, "output is not a terminal"},
                        Case{"input from a file", file, pty.Out(), "input is not a terminal"}}) {
    SCOPED_TRACE(c.name);
    NcursesOptions options;
    options.in = c.in;
    options.out = c.out;
    options.exit_handlers = false;
    options.term_type = "xterm-256color";
    std::string error;
    EXPECT_FALSE(NcursesTerminal::Open(options, &error));
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  std::fflush(file);
  EXPECT_EQ(std::ftell(file), 0L) << "nothing may be written to the file";
  EXPECT_EQ(pty.TakeOutput(), "");
  std::fclose(file);
  // The refusals leave nothing open: a real terminal still opens.
  NcursesOptions options;
  options.in = pty.In();
  options.out = pty.Out();
  options.exit_handlers = false;
  options.term_type = "xterm-256color";
  EXPECT_TRUE(NcursesTerminal::Open(options, nullptr));
}

TEST(NcursesTerminalSignals, FatalSignalRestoresAndStillKills) {
  PtyHarness pty;
  ASSERT_TRUE(pty.Open(80, 25, /*start_reader=*/false));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // Only the parent reads, and it must start before waitpid: with nobody draining the output, the
  // child could block on a full buffer and never end.
  if (child != 0) pty.StartReader();
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);  // as in a fresh program (earlier tests may have left handlers)
    NcursesOptions options;
    options.in = pty.In();
    options.out = pty.Out();
    options.term_type = "xterm-256color";
    auto terminal = NcursesTerminal::Open(options, nullptr);
    // The codes 3 and 4 tell a failed opening from a survived signal. _exit also keeps the child
    // from running the test program's own exit work.
    if (!terminal) _exit(3);
    ScreenBuffer screen(80, 25);
    terminal->Present(screen);
    raise(SIGTERM);
    _exit(4);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child must die of the signal itself, not exit normally after cleaning up, so that its
  // parent sees the true cause.
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("\x1b[?1006l\x1b[?1002l\x1b[?1000l"), std::string::npos);
  struct termios restored;
  // The parent's own slave descriptor keeps the terminal and its settings alive after the child is
  // gone.
  ASSERT_EQ(tcgetattr(pty.SlaveFd(), &restored), 0);
  EXPECT_TRUE(restored.c_lflag & ECHO);
}

}  // namespace
}  // namespace moldar::term
