// Drawing on the ncurses back end, on a pseudo-terminal at 80x25: time per
// Present and the bytes it writes to the terminal, for a full redraw (every
// cell changes), a one-cell change and an unchanged screen.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/term/ncurses_terminal.h"
#include "pty_harness.h"

using namespace moldar::term;

namespace {

struct Session {
  // Declared before the terminal, so it is destroyed after it and the pseudo-terminal outlives its
  // user.
  testing::PtyHarness pty;
  std::unique_ptr<NcursesTerminal> terminal;

  bool Open() {
    if (!pty.Open(80, 25)) return false;
    NcursesOptions options;
    options.in = pty.In();
    options.out = pty.Out();
    options.exit_handlers = false;
    options.term_type = "tmux-256color";
    terminal = NcursesTerminal::Open(options, nullptr);
    // When the first terminal type cannot be opened, a second one is tried before the benchmark is
    // given up.
    if (!terminal) {
      options.term_type = "xterm-256color";
      terminal = NcursesTerminal::Open(options, nullptr);
    }
    // Takes away what opening wrote, so that it is not counted as output of Present.
    pty.TakeOutput();
    return terminal != nullptr;
  }
};

// Seeds 0 and 1 differ in every cell, in letter and in attribute: the top left cell is 'A' with
// 0x70 for seed 0 and 'B' with 0x1F for seed 1.
ScreenBuffer Pattern(int seed) {
  ScreenBuffer screen(80, 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      screen.At(x, y) = Cell{static_cast<char32_t>(U'A' + (x + y + seed) % 26),
                             static_cast<uint8_t>(seed % 2 ? 0x1F : 0x70 + (x % 8))};
  return screen;
}

// Averages the output gathered since the last TakeOutput over the iterations. Call it once, after
// the timed loop, and empty the output before the loop if setup has drawn anything.
void Report(benchmark::State& state, Session& s) {
  std::string out = s.pty.TakeOutput();
  state.counters["bytes_per_present"] =
      benchmark::Counter(static_cast<double>(out.size()) / static_cast<double>(state.iterations()));
}

void BmFullRedraw(benchmark::State& state) {
  Session s;
  if (!s.Open()) return state.SkipWithError("no terminal");
  ScreenBuffer a = Pattern(0), b = Pattern(1);
  bool flip = false;
  for (auto _ : state) {
    // Alternating the two patterns means that no frame shares a cell with the one before it.
    s.terminal->Present(flip ? a : b);
    flip = !flip;
  }
  Report(state, s);
}

void BmOneCellChange(benchmark::State& state) {
  Session s;
  if (!s.Open()) return state.SkipWithError("no terminal");
  ScreenBuffer screen = Pattern(0);
  // The full first drawing happens before the loop, and its output is dropped, so only the
  // single-cell updates are measured.
  s.terminal->Present(screen);
  s.pty.TakeOutput();
  bool flip = false;
  for (auto _ : state) {
    // The character alternates so that each iteration has a real change to send. The first one
    // replaces 'A' with 'x'; after that the attribute stays 0x1E and only the character differs.
    screen.At(40, 12) = Cell{flip ? U'\u2550' : U'x', 0x1E};
    s.terminal->Present(screen);
    flip = !flip;
  }
  Report(state, s);
}

void BmUnchanged(benchmark::State& state) {
  Session s;
  if (!s.Open()) return state.SkipWithError("no terminal");
  ScreenBuffer screen = Pattern(0);
  s.terminal->Present(screen);
  s.pty.TakeOutput();
  // The same buffer is presented each time, so the figures show the cost of finding nothing to
  // change.
  for (auto _ : state) s.terminal->Present(screen);
  Report(state, s);
}

}  // namespace

BENCHMARK(BmFullRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BmOneCellChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BmUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
