// BufferPane: one side of a buffer window, a scroller over a byte buffer it
// does not own. The hex variant shows each byte as two hex digits (40 cells
// a row), the ASCII variant as its CP437 glyph (20 cells a row), so a row
// index names the same 20 bytes on both sides. Cells past the end of the
// buffer show '.'.
//
// The cursor keys (Up, Down, Left, Right, PgUp, PgDn, Ctrl+PgUp, Ctrl+PgDn)
// and a mouse press move the block cursor; each move is announced to the
// window with cmPaneCursorMoved. Typing data (hex digits on the hex side,
// any character but Tab on the ASCII side) over a byte inside the buffer
// changes it and announces cmBuffersChanged to the program and
// cmPaneByteEdited to the window, then advances the cursor by one cell
// through a Right key sent to the window. Keys a pane does not take travel
// on to the window (Tab and Shift+Tab move the focus).
#pragma once

#include <cstdint>

#include "platform/ui/draw_buffer.h"
#include "platform/ui/scroller.h"

namespace moldar::views {

class PrintFile;

class BufferPane : public ui::Scroller {
 public:
  // `buffer` (length bytes, not owned) must stay valid while the pane
  // lives; a null buffer is shown as an empty one.
  BufferPane(const ui::Rect& bounds, ui::ScrollBar* v_scroll_bar, uint8_t* buffer, uint16_t length,
             uint8_t chars_per_byte);

  uint8_t* Buffer() const { return buffer_; }
  uint16_t Length() const { return length_; }
  uint8_t CharsPerByte() const { return chars_per_byte_; }
  // The byte under the cursor (>= Length() past the end of the buffer).
  uint32_t CursorPosition() const;
  // Puts the cursor on byte `position` (from 0), scrolling it into view,
  // and announces the move.
  void MoveToByte(uint32_t position);

  void Draw() override;
  void HandleEvent(ui::Event& event) override;
  // When the shared scroll bar moved the text, the cursor stays where it is
  // on the screen and the move is announced.
  void ScrollDraw() override;
  // This pane's part of the printed buffer dump; false at a failed write.
  virtual bool PrintDump(PrintFile& out) const = 0;

  void ChangeBounds(const ui::Rect& bounds) override;

 protected:
  // Cell text of one byte (chars_per_byte cells from `cells`).
  virtual void PutByte(ui::Cell* cells, uint8_t byte) const = 0;
  // Whether a key is data for this pane, and the new value of byte `old`
  // under cursor column `column` when it is.
  virtual bool IsDataKey(const ui::KeyData& key) const = 0;
  virtual uint8_t EditedByte(uint8_t old, const ui::KeyData& key, int column) const = 0;

 private:
  void AnnounceCursorMoved();
  void ScrollToRow(int row);
  bool MoveCursor(const ui::Event& event);
  bool EditByte(const ui::Event& event);

  uint8_t* buffer_;
  uint16_t length_;
  uint8_t chars_per_byte_;
};

class HexBufferPane final : public BufferPane {
 public:
  static constexpr int kWidth = 40;
  HexBufferPane(const ui::Rect& bounds, ui::ScrollBar* v_scroll_bar, uint8_t* buffer, uint16_t length)
      : BufferPane(bounds, v_scroll_bar, buffer, length, 2) {}

  // "HEX :", the hex dump line, an empty line.
  bool PrintDump(PrintFile& out) const override;

 protected:
  void PutByte(ui::Cell* cells, uint8_t byte) const override;
  bool IsDataKey(const ui::KeyData& key) const override;
  uint8_t EditedByte(uint8_t old, const ui::KeyData& key, int column) const override;
};

class AsciiBufferPane final : public BufferPane {
 public:
  static constexpr int kWidth = 20;
  AsciiBufferPane(const ui::Rect& bounds, ui::ScrollBar* v_scroll_bar, uint8_t* buffer, uint16_t length)
      : BufferPane(bounds, v_scroll_bar, buffer, length, 1) {}

  // "ASCII :", the ASCII dump line, an empty line.
  bool PrintDump(PrintFile& out) const override;

 protected:
  void PutByte(ui::Cell* cells, uint8_t byte) const override;
  bool IsDataKey(const ui::KeyData& key) const override;
  uint8_t EditedByte(uint8_t old, const ui::KeyData& key, int column) const override;
};

}  // namespace moldar::views
