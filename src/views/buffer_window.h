// BufferWindow: one byte buffer of the open file shown twice, as hex digits
// on the left and as characters on the right, 20 bytes a row, with a
// "Pos : n" indicator on the bottom frame row while the window is active.
//
// The window is 63 columns wide (always) and as many rows high as the
// buffer needs, 4 to 15 rows of bytes. Several windows may show the same
// memory; an edit in one reaches all of them through cmBuffersChanged. A
// data buffer window also has the data length to look after: typing over a
// byte at or beyond it extends it to include that byte. On cmPrintView the
// window writes its buffer dump (the whole length) to the current print
// file.
//
// Undo (Ctrl-Z) takes back the changes made to the buffer since it was
// last read or written, one at a time, whichever window or dialog made
// them; a read or a write (cmBuffersChanged from the record commands, with
// no sender) starts afresh. While the buffer holds changes not undone the
// title begins with "* ". Ctrl-F finds bytes (hex or text) from the byte
// after the cursor on, and Ctrl-T goes to an offset (buffer_find.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace moldar::views {

class AsciiBufferPane;
class BufferPane;
class HexBufferPane;
class PinnedScrollBar;
class PositionIndicator;
class PrintFile;

class BufferWindow : public ui::Window {
 public:
  static constexpr uint8_t kFixedWidth = 63;
  static constexpr int kMinRows = 4;
  static constexpr int kMaxVisibleRows = 15;

  // `title` is UTF-8. `buffer` of `length` bytes and `data_length` (null for
  // a key buffer window) are not owned and must outlive the window.
  BufferWindow(std::string title, uint8_t* buffer, uint16_t length, uint16_t* data_length);

  HexBufferPane* HexPane() const { return hex_pane_; }
  AsciiBufferPane* AsciiPane() const { return ascii_pane_; }
  PinnedScrollBar* VerticalScrollBar() const { return scroll_bar_; }
  PositionIndicator* Indicator() const { return indicator_; }
  uint16_t* DataLengthReference() const { return data_length_; }
  uint8_t FixedWidth() const { return fixed_width_; }

  // The printed dump: a rule of 80 '=', then the ASCII and the hex part;
  // false at the first failed write.
  bool PrintDump(PrintFile& out) const;

  // True while the buffer holds changes since it was last read or written.
  bool Modified() const { return !undo_.empty(); }
  // Takes back the last change; false when there is none.
  bool Undo();

  void HandleEvent(ui::Event& event) override;
  void SetState(ui::StateFlags state, bool enable) override;
  void SizeLimits(ui::Point& min, ui::Point& max) const override;

 private:
  void PaneCursorMoved(BufferPane* sender);
  void PaneByteEdited(BufferPane* sender);
  bool IsOwnPane(const void* view) const;
  // After cmBuffersChanged: a read or write (no sender) forgets the changes;
  // an edit is remembered as the bytes it changed.
  void FollowChange(const void* sender);
  void ShowModified();

  // One change: the bytes from `offset` as they were, and the data length.
  struct Change {
    uint32_t offset = 0;
    std::vector<uint8_t> before;
    uint16_t data_length = 0;
  };
  std::string plain_title_;
  uint8_t* buffer_ = nullptr;
  uint16_t length_ = 0;
  std::vector<uint8_t> last_;  // the buffer as of the last change seen
  uint16_t last_data_length_ = 0;
  std::vector<Change> undo_;

  uint8_t fixed_width_ = kFixedWidth;
  uint16_t* data_length_;
  HexBufferPane* hex_pane_ = nullptr;
  AsciiBufferPane* ascii_pane_ = nullptr;
  PinnedScrollBar* scroll_bar_ = nullptr;
  PositionIndicator* indicator_ = nullptr;
};

// Rows of bytes a buffer of `length` bytes takes (at least 4), and the rows
// a buffer window shows of them (at most 15).
int BufferRows(uint32_t length);
int BufferVisibleRows(uint32_t length);

}  // namespace moldar::views
