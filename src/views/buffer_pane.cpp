/*
 * Draws a byte buffer as rows of cells and lets the user move over it and type into it in place.
 * Events go first to cursor movement, then to byte editing, and last to the base scroller. The
 * base class does the layout, scrolling and announcements, while the hex and ASCII variants supply
 * the cell text, the choice of data keys and the new byte value. The cursor is kept as a screen
 * cell, so the byte it stands on is worked out from the scroll offset and the cell each time.
 */
#include "views/buffer_pane.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/text/cp437.h"
#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/scroll_bar.h"
#include "views/broadcasts.h"
#include "views/buffer_dump.h"
#include "views/pane_cursor.h"

namespace moldar::views {

using namespace moldar::ui;

// A null buffer forces the length to 0, and the later length tests then keep it from being read or
// written.
BufferPane::BufferPane(const Rect& bounds, ScrollBar* v_scroll_bar, uint8_t* buffer, uint16_t length,
                       uint8_t chars_per_byte)
    : Scroller(bounds, nullptr, v_scroll_bar),
      buffer_(buffer),
      length_(buffer != nullptr ? length : 0),
      chars_per_byte_(chars_per_byte) {
  options |= OptionFlag::kFramed;
  grow_mode = GrowFlag::kHiY;
  SetLimit(Size().x, PaneRowLimit(length_, Size().x, chars_per_byte_));
  ShowCursor();
  BlockCursor();
}

uint32_t BufferPane::CursorPosition() const {
  return PanePosition(Delta().y, Cursor().x, Cursor().y, Size().x, chars_per_byte_);
}

void BufferPane::Draw() {
  const int w = Size().x;
  const int h = Size().y;
  if (w <= 0 || h <= 0) return;
  const uint8_t attr = MapColor(1);
  // Each cell starts as '.' with its colour set; PutByte replaces only the character, so cells
  // past the data keep the dot.
  std::vector<ui::Cell> cells(static_cast<size_t>(w) * static_cast<size_t>(h), ui::Cell{U'.', attr});
  const int bytes_per_row = w / chars_per_byte_;
  if (length_ > 0 && bytes_per_row > 0) {
    // With 40 cells a row and 2 per byte, scroll row 3 starts at byte 60. Bytes are laid out
    // without a break between rows, which relies on the width being a multiple of chars_per_byte_.
    const uint32_t first = static_cast<uint32_t>(Delta().y) * static_cast<uint32_t>(bytes_per_row);
    const uint32_t shown = static_cast<uint32_t>(h) * static_cast<uint32_t>(bytes_per_row);
    const uint32_t end = std::min<uint32_t>(first + shown, length_);
    for (uint32_t k = first; k < end; ++k)
      PutByte(&cells[static_cast<size_t>(k - first) * chars_per_byte_], buffer_[k]);
  }
  WriteBuf(0, 0, w, h, cells.data());
}

void BufferPane::MoveToByte(uint32_t position) {
  if (position >= length_) return;
  const int row = static_cast<int>(position / kBytesPerRow);
  if (row < Delta().y || row >= Delta().y + Size().y) ScrollToRow(row);
  // Delta() is read again after the scroll, because the screen row depends on where the text now
  // stands. At 20 bytes a row, byte 45 is in row 2, at column 5 on the ASCII side and 10 on the
  // hex side.
  SetCursor(static_cast<int>(position % kBytesPerRow) * chars_per_byte_, row - Delta().y);
  AnnounceCursorMoved();
}

void BufferPane::AnnounceCursorMoved() { Message(Owner(), EventKind::kBroadcast, cmPaneCursorMoved, this); }

// Goes through the scroll bar when there is one, so that its value and the text agree.
void BufferPane::ScrollToRow(int row) {
  if (VScrollBar() != nullptr)
    VScrollBar()->SetValue(row);
  else
    ScrollTo(Delta().x, row);
}

// True means the event is used up. A mouse press returns false even after moving the cursor, so
// the base scroller still gets it.
bool BufferPane::MoveCursor(const Event& event) {
  if (event.what == EventKind::kKeyDown) {
    const CursorStep step = CursorStepFor(event.key.code, PaneCursor{Delta().y, Cursor().x, Cursor().y},
                                          PaneShape{Size().x, Size().y, Limit().y});
    if (!step.handled) return false;
    if (step.scroll_to) ScrollToRow(*step.scroll_to);
    SetCursor(step.x, step.y);
    AnnounceCursorMoved();
    return true;
  }
  if (event.what == EventKind::kMouseDown) {
    const Point p = MakeLocal(event.mouse.where);
    if (GetExtent().Contains(p)) {
      SetCursor(p.x, p.y);
      AnnounceCursorMoved();
    }
  }
  return false;
}

// A key over a cell past the data is refused and left to the base scroller. The byte is changed
// before either notice goes out, so views that redraw in answer read the new value.
bool BufferPane::EditByte(const Event& event) {
  if (event.what != EventKind::kKeyDown || !IsDataKey(event.key)) return false;
  const uint32_t position = CursorPosition();
  if (position >= length_) return false;
  buffer_[position] = EditedByte(buffer_[position], event.key, Cursor().x);
  BroadcastBuffersChanged(this);
  Message(Owner(), EventKind::kBroadcast, cmPaneByteEdited, this);
  if (Owner() != nullptr) {
    // Right moves by one cell, not one byte: on the hex side, typing the first digit leaves the
    // cursor on the second digit of the same byte.
    Event right = Event::Key(kKeyRight);
    Owner()->HandleEvent(right);
  }
  return true;
}

void BufferPane::HandleEvent(Event& event) {
  // Movement is tried first, so a key it handles is never stored as data.
  if (MoveCursor(event) || EditByte(event)) {
    ClearEvent(event);
    return;
  }
  Scroller::HandleEvent(event);
}

void BufferPane::ScrollDraw() {
  // Both values are taken before the base call, which may change the offset and the cursor.
  // Without a change of row, nothing is restored or announced.
  const bool scrolls = VScrollBar() != nullptr && VScrollBar()->Value() != Delta().y;
  const Point cursor = Cursor();
  Scroller::ScrollDraw();
  if (!scrolls) return;
  SetCursor(cursor.x, cursor.y);
  AnnounceCursorMoved();
}

void BufferPane::ChangeBounds(const Rect& bounds) {
  Scroller::ChangeBounds(bounds);
  const Point c = Cursor();
  // The inner max keeps the upper bound at 0 or more for an empty pane, since std::clamp needs its
  // bounds in order.
  const Point kept{std::clamp(c.x, 0, std::max(Size().x - 1, 0)), std::clamp(c.y, 0, std::max(Size().y - 1, 0))};
  if (kept != c) {
    SetCursor(kept.x, kept.y);
    AnnounceCursorMoved();
  }
}

// --- Hex side ---------------------------------------------------------------

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexDigitValue(uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

}  // namespace

void HexBufferPane::PutByte(ui::Cell* cells, uint8_t byte) const {
  cells[0].ch = static_cast<char32_t>(kHexDigits[byte >> 4]);
  cells[1].ch = static_cast<char32_t>(kHexDigits[byte & 0x0F]);
}

bool HexBufferPane::IsDataKey(const KeyData& key) const { return HexDigitValue(key.CharCode()) >= 0; }

// Call only for a key IsDataKey accepted; otherwise the -1 would be cast to 0xFF. Even columns
// hold the high digit: typing A over 0x3C gives 0xAC in an even column and 0x3A in an odd one.
uint8_t HexBufferPane::EditedByte(uint8_t old, const KeyData& key, int column) const {
  const auto digit = static_cast<uint8_t>(HexDigitValue(key.CharCode()));
  if (column % 2 == 0) return static_cast<uint8_t>((digit << 4) | (old & 0x0F));
  return static_cast<uint8_t>((old & 0xF0) | digit);
}

// Prints the whole buffer, not just the rows on screen.
bool HexBufferPane::PrintDump(PrintFile& out) const {
  return WriteHexDump(out, std::span<const uint8_t>(Buffer(), Length()));
}

// --- ASCII side -------------------------------------------------------------

void AsciiBufferPane::PutByte(ui::Cell* cells, uint8_t byte) const { cells[0].ch = text::Cp437ToUnicode(byte); }

// Code 0 is refused, as is Tab. Other control codes count as data and are stored unchanged.
bool AsciiBufferPane::IsDataKey(const KeyData& key) const {
  const uint8_t ch = key.CharCode();
  return ch != 0 && ch != '\t';
}

uint8_t AsciiBufferPane::EditedByte(uint8_t, const KeyData& key, int) const { return key.CharCode(); }

bool AsciiBufferPane::PrintDump(PrintFile& out) const {
  return WriteAsciiDump(out, std::span<const uint8_t>(Buffer(), Length()));
}

}  // namespace moldar::views
