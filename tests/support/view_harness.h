// A headless program for the view tests: an application on an in-memory
// terminal, with helpers to send keys and read what views drew.
#pragma once

#include <string>

#include "platform/term/headless_terminal.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop.h"
#include "platform/ui/event.h"
#include "platform/ui/keys.h"
#include "platform/ui/text.h"
#include "views/print_file.h"

namespace moldar::views::testing {

class UiHarness {
 public:
  explicit UiHarness(int width = 80, int height = 25) : terminal_(width, height), app_(terminal_) { app_.Init(); }

  ui::Application& App() { return app_; }
  ui::Desktop& Desktop() { return *app_.GetDesktop(); }
  const term::ScreenBuffer& Screen() const { return app_.Screen(); }

  // A key as the program's event loop would hand it on.
  void Key(uint16_t code, char32_t text = 0) {
    ui::Event e = ui::Event::Key(code, 0, text);
    app_.HandleEvent(e);
    ui::View::FlushDestroyed();
  }
  // A typed character: its CP437 byte as the character code.
  void Type(char ch) { Key(static_cast<uint16_t>(static_cast<unsigned char>(ch)), static_cast<unsigned char>(ch)); }
  void Broadcast(uint16_t command, void* info = nullptr) {
    ui::Message(&app_, ui::EventKind::kBroadcast, command, info);
  }
  // A press of the left button at `global` and its release: list viewers
  // follow the mouse until the release arrives.
  void Click(ui::Point global, bool double_click = false) {
    terminal_.PushMouse(term::MouseAction::kUp, global, 0);
    ui::Event e;
    e.what = ui::EventKind::kMouseDown;
    e.mouse.where = global;
    e.mouse.buttons = term::kLeftButton;
    e.mouse.double_click = double_click;
    app_.HandleEvent(e);
    // A view that did not follow the mouse leaves the release unread.
    while (terminal_.HasPendingInput()) {
      ui::Event rest;
      app_.GetEvent(rest);
    }
  }

  // `width` cells of row y of `view` (view coordinates), as UTF-8.
  std::string Cells(const ui::View& view, int y, int x = 0, int width = -1) const {
    if (width < 0) width = view.Size().x - x;
    std::string out;
    for (int i = 0; i < width; ++i) {
      const ui::Point g = view.MakeGlobal({x + i, y});
      if (!Screen().Contains(g.x, g.y)) break;
      out += ui::EncodeUtf8(std::u32string(1, Screen().At(g.x, g.y).ch));
    }
    return out;
  }
  char32_t CellAt(const ui::View& view, int x, int y) const {
    const ui::Point g = view.MakeGlobal({x, y});
    return Screen().At(g.x, g.y).ch;
  }

 private:
  term::HeadlessTerminal terminal_;
  ui::Application app_;
};

// A print file that keeps what was written, as the device would get it
// (each line followed by CR LF), and fails from the write numbered
// `fail_at` (1-based) on when that is not 0.
class MemoryPrintFile : public PrintFile {
 public:
  std::string output;
  int writes = 0;
  int fail_at = 0;
  bool WriteLine(std::string_view bytes) override {
    ++writes;
    if (fail_at != 0 && writes >= fail_at) return false;
    output.append(bytes);
    output += "\r\n";
    return true;
  }
};

}  // namespace moldar::views::testing
