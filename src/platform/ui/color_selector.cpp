/*
 * Draws a grid of colours and lets the mouse or the arrow keys pick one, and fills a sample view
 * with one attribute. User input goes through Choose(), which stores the colour, redraws and
 * broadcasts; SetColor() is the silent way in for the owner. Drawing, hit testing and the cursor
 * share the same cell geometry, so they must change together.
 */
#include "platform/ui/color_selector.h"

#include <algorithm>

#include "platform/ui/color_group.h"
#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/text.h"

namespace moldar::ui {

namespace {
constexpr int kColumns = 4;
constexpr int kCellWidth = 3;
constexpr char32_t kBlock = U'█';
constexpr char32_t kMark = U'◘';
}  // namespace

ColorSelector::ColorSelector(const Rect& bounds, Kind kind) : View(bounds), kind_(kind) {
  options |= OptionFlag::kSelectable | OptionFlag::kFirstClick;
  ShowCursor();
}

void ColorSelector::SetColor(int color) {
  color_ = std::clamp(color, 0, Count() - 1);
  DrawView();
}

// For x = 7, y = 2 the result is 2 * 4 + 7 / 3 = 10: a foreground colour, but -1 in a background
// grid, which ends at 7.
int ColorSelector::ColorAt(Point local) const {
  if (local.x < 0 || local.y < 0 || local.x >= kColumns * kCellWidth) return -1;
  int c = local.y * kColumns + local.x / kCellWidth;
  return c < Count() ? c : -1;
}

void ColorSelector::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  for (int y = 0; y < h; ++y) {
    DrawBuffer b(w);
    b.MoveChar(0, U' ', 0x07, w);
    for (int col = 0; col < kColumns; ++col) {
      int c = y * kColumns + col;
      if (c >= Count()) break;
      auto attr = static_cast<uint8_t>(c);
      b.MoveChar(col * kCellWidth, kBlock, attr, kCellWidth);
      // The mark takes the cell's own colour on black; colour 0 would be black on black, so it is
      // drawn in 0x70 instead.
      if (c == color_) b.MoveChar(col * kCellWidth + 1, kMark, c == 0 ? 0x70 : attr, 1);
    }
    WriteLine(0, y, w, 1, b);
  }
  SetCursor((color_ % kColumns) * kCellWidth + 1, color_ / kColumns);
}

void ColorSelector::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  if (old != State() && (state & StateFlag::kFocused)) DrawView();
}

void ColorSelector::Choose(int color) {
  color = std::clamp(color, 0, Count() - 1);
  // Choosing the same colour again is silent, so a drag inside one cell sends no repeated
  // broadcasts.
  if (color == color_) return;
  color_ = color;
  DrawView();
  Message(Owner(), EventKind::kBroadcast,
          kind_ == Kind::kForeground ? cmColorForegroundChanged : cmColorBackgroundChanged, this);
}

void ColorSelector::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case EventKind::kMouseDown:
      // The press itself counts as the first position; positions outside the grid leave the last
      // choice standing.
      do {
        int c = ColorAt(MakeLocal(event.mouse.where));
        if (c >= 0) Choose(c);
      } while (MouseEvent(event, EventKind::kMouseMove));
      ClearEvent(event);
      break;
    case EventKind::kKeyDown: {
      int n = Count();
      int next = -1;
      switch (CtrlToArrow(event.key.code)) {
        case kKeyLeft:
          // Adding n keeps the left operand of % from going negative: left of 0 is 15 among 16
          // colours.
          next = (color_ + n - 1) % n;
          break;
        case kKeyRight:
          next = (color_ + 1) % n;
          break;
        case kKeyUp:
          // Both counts are multiples of kColumns, so wrapping stays in the column: up from 1
          // gives (1 + 16 - 4) % 16 = 13.
          next = (color_ + n - kColumns) % n;
          break;
        case kKeyDown:
          next = (color_ + kColumns) % n;
          break;
        default:
          break;
      }
      if (next >= 0) {
        Choose(next);
        ClearEvent(event);
      }
      break;
    }
    default:
      break;
  }
}

// --- ColorDisplay ------------------------------------------------------------

ColorDisplay::ColorDisplay(const Rect& bounds, std::string text) : View(bounds), text_(DecodeUtf8(text)) {
  // Draw() takes the position modulo the text length, so the text must not be empty.
  if (text_.empty()) text_.assign(1, U' ');
}

void ColorDisplay::SetAttr(uint8_t attr) {
  attr_ = attr;
  DrawView();
}

void ColorDisplay::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  DrawBuffer b(w);
  for (int x = 0; x < w; ++x) b.MoveChar(x, text_[static_cast<size_t>(x) % text_.size()], attr_, 1);
  WriteLine(0, 0, w, h, b);
}

}  // namespace moldar::ui
