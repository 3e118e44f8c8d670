/*
 * Keeps the screen and the input of a terminal in plain members. Whatever the program presents is
 * copied and counted, and input waits in one queue that the push methods fill and ReadEvent
 * empties from the front. A resize changes the size at once, but its event waits its turn behind
 * earlier input.
 */
#include "headless_terminal.h"

#include "platform/text/pc_keys.h"

namespace moldar::term {

HeadlessTerminal::HeadlessTerminal(int width, int height) : size_{width, height}, shown_(width, height) {}

void HeadlessTerminal::Present(const ScreenBuffer& screen) {
  shown_ = screen;
  ++presents_;
}

void HeadlessTerminal::SetCursor(Point where, CursorShape shape) {
  cursor_ = where;
  cursor_shape_ = shape;
}

// Queued events win over closing, so nothing pushed is lost; once the queue is empty, a closed
// terminal answers kClosed on each call.
bool HeadlessTerminal::ReadEvent(InputEvent& event, int /*timeout_ms*/) {
  if (!queue_.empty()) {
    event = queue_.front();
    queue_.pop_front();
    return true;
  }
  if (closed_) {
    event = InputEvent{};
    event.kind = InputKind::kClosed;
    return true;
  }
  return false;
}

// Goes through Resize, so the program also gets the kResize event.
bool HeadlessTerminal::RequestRows(int rows) {
  if (!honour_row_requests || rows <= 0) return false;
  Resize(size_.width, rows);
  return true;
}

void HeadlessTerminal::PushKey(uint16_t code, uint8_t shift, char32_t text) {
  InputEvent ev;
  ev.kind = InputKind::kKey;
  ev.key = text::KeyInput{code, shift, text};
  queue_.push_back(ev);
}

void HeadlessTerminal::PushText(const std::string& utf8) {
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    size_t n = 1;
    // The longest form is tested first, because each lower bound also admits the longer lead
    // bytes. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xF0 && i + 3 < utf8.size()) {
      cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
      n = 4;
    } else if (c >= 0xE0 && i + 2 < utf8.size()) {
      cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      n = 3;
    } else if (c >= 0xC0 && i + 1 < utf8.size()) {
      cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      n = 2;
    }
    i += n;
    InputEvent ev;
    ev.kind = InputKind::kKey;
    ev.key = text::PcKeyForText(cp);
    queue_.push_back(ev);
  }
}

void HeadlessTerminal::PushMouse(MouseAction action, Point where, uint8_t buttons, uint8_t shift) {
  InputEvent ev;
  ev.kind = InputKind::kMouse;
  ev.mouse = MouseInput{action, where, buttons, shift};
  queue_.push_back(ev);
}

void HeadlessTerminal::Resize(int width, int height) {
  size_ = {width, height};
  InputEvent ev;
  ev.kind = InputKind::kResize;
  ev.size = size_;
  queue_.push_back(ev);
}

bool HeadlessTerminal::Suspend() {
  if (!can_suspend) return false;
  ++suspends_;
  // Continued at once: what was typed meanwhile comes after the redraw.
  InputEvent ev;
  ev.kind = InputKind::kResize;
  ev.size = size_;
  queue_.push_front(ev);
  return true;
}

}  // namespace moldar::term
