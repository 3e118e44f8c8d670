// A small program on the real terminal back end for the tmux check: it
// draws a known text in known colours and writes every event it decodes
// on the screen, one per line. Ctrl-Q ends it.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/term/ncurses_terminal.h"
#include "platform/text/cp437.h"
#include "platform/text/pc_keys.h"

using namespace moldar::term;
namespace text = moldar::text;

namespace {

// Writes one cell per byte. x advances even when the cell lies outside the screen, so long text is
// clipped and never wraps. With cp437 set, control bytes such as 0x01 also go through the glyph
// table.
void Put(ScreenBuffer& screen, int x, int y, const std::string& utf8_or_cp437, uint8_t attr, bool cp437) {
  if (cp437) {
    for (unsigned char c : utf8_or_cp437) {
      if (screen.Contains(x, y)) screen.At(x, y) = Cell{text::Cp437ToUnicode(c), attr};
      ++x;
    }
    return;
  }
  for (char c : utf8_or_cp437) {
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended into huge code
    // points.
    if (screen.Contains(x, y)) screen.At(x, y) = Cell{static_cast<char32_t>(static_cast<unsigned char>(c)), attr};
    ++x;
  }
}

std::string Describe(const InputEvent& ev) {
  char buf[96];
  switch (ev.kind) {
    case InputKind::kKey:
      std::snprintf(buf, sizeof buf, "KEY %04X s=%02X %s", ev.key.code, ev.key.shift,
                    text::PcKeyName(ev.key.code).c_str());
      return buf;
    case InputKind::kMouse: {
      // Indexed by the enumerator's value, so the order must follow MouseAction.
      static const char* k_actions[] = {"down", "up", "move", "wheelup", "wheeldown"};
      std::snprintf(buf, sizeof buf, "MOUSE %s %d,%d b=%d", k_actions[static_cast<int>(ev.mouse.action)],
                    ev.mouse.where.x, ev.mouse.where.y, ev.mouse.buttons);
      return buf;
    }
    case InputKind::kResize:
      std::snprintf(buf, sizeof buf, "RESIZE %dx%d", ev.size.width, ev.size.height);
      return buf;
    default:
      return "OTHER";
  }
}

}  // namespace

// Each pass rebuilds the whole screen from the log, presents it and waits for one event. A resize
// therefore only needs logging, as the next pass asks for the size again.
int main() {
  std::string error;
  auto terminal = NcursesTerminal::Open(NcursesOptions{}, &error);
  if (!terminal) {
    std::fprintf(stderr, "term_probe: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> log;
  ScreenBuffer screen;
  for (;;) {
    Size size = terminal->GetSize();
    screen.Resize(size.width, size.height);
    screen.Fill(Cell{U' ', 0x07});
    Put(screen, 0, 0, "probe ready", 0x1E, false);
    Put(screen, 12, 0, "\xCD\xCE\xFB\xF0\x18\x19\x01", 0x1E, true);
    char line[40];
    std::snprintf(line, sizeof line, "size %dx%d", size.width, size.height);
    Put(screen, 0, 1, line, 0x07, false);
    // Two rows are taken by the header, so the newest height - 2 entries are shown. With 25 rows
    // and 30 entries, first is 7 and entries 7 to 29 fill the rest.
    int first =
        log.size() > static_cast<size_t>(size.height - 2) ? static_cast<int>(log.size()) - (size.height - 2) : 0;
    for (int i = first, y = 2; i < static_cast<int>(log.size()); ++i, ++y) Put(screen, 0, y, log[i], 0x07, false);
    terminal->Present(screen);

    InputEvent ev;
    if (!terminal->ReadEvent(ev, -1)) continue;
    // A closed input stays closed, so going on would loop without ever waiting.
    if (ev.kind == InputKind::kClosed) break;
    if (ev.kind == InputKind::kKey && ev.key.code == 0x1011) break;  // Ctrl-Q
    log.push_back(Describe(ev));
  }
  return 0;
}
