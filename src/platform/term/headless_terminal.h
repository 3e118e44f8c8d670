// A terminal kept in memory for tests: events are queued by the test, and
// what the program presented can be read back as text and attributes.
#pragma once

#include <deque>
#include <string>

#include "terminal.h"

namespace moldar::term {

class HeadlessTerminal : public Terminal {
 public:
  explicit HeadlessTerminal(int width = 80, int height = 25);

  Size GetSize() const override { return size_; }
  void Present(const ScreenBuffer& screen) override;
  void SetCursor(Point where, CursorShape shape) override;
  // Never waits: an empty queue answers false, or kClosed once Close() was called.
  bool ReadEvent(InputEvent& event, int timeout_ms) override;
  void Bell() override { ++bells_; }
  void SetDisplayMode(DisplayMode mode) override { mode_ = mode; }
  bool RequestRows(int rows) override;
  // Counts the suspensions (and then queues the kResize a real terminal
  // gives when continued) when `can_suspend`; false otherwise.
  bool Suspend() override;

  // Test side.
  void PushKey(uint16_t code, uint8_t shift = 0, char32_t text = 0);
  void PushText(const std::string& utf8);  // one key event per character
  void PushMouse(MouseAction action, Point where, uint8_t buttons, uint8_t shift = 0);
  void PushEvent(const InputEvent& event) { queue_.push_back(event); }
  void Resize(int width, int height);  // queues a kResize event
  void Close() { closed_ = true; }
  bool HasPendingInput() const { return !queue_.empty(); }

  const ScreenBuffer& Screen() const { return shown_; }
  std::string RowText(int y) const { return shown_.RowText(y); }
  std::string Text() const { return shown_.Text(); }
  Point CursorPos() const { return cursor_; }
  CursorShape Cursor() const { return cursor_shape_; }
  int Bells() const { return bells_; }
  int Presents() const { return presents_; }
  int Suspends() const { return suspends_; }
  bool can_suspend = true;
  DisplayMode Mode() const { return mode_; }
  bool honour_row_requests = true;

 private:
  Size size_;
  ScreenBuffer shown_;
  std::deque<InputEvent> queue_;
  Point cursor_;
  CursorShape cursor_shape_ = CursorShape::kHidden;
  DisplayMode mode_ = DisplayMode::kColor;
  int bells_ = 0;
  int presents_ = 0;
  int suspends_ = 0;
  bool closed_ = false;
};

}  // namespace moldar::term
