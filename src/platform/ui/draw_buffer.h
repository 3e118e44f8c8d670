// One line of cells that a view composes before writing it with
// View::WriteBuf or View::WriteLine. Columns outside the buffer are ignored,
// so callers may write past the end and let the buffer cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/cell.h"

namespace moldar::ui {

// One character cell: a code point and a PC colour attribute.
using Cell = term::Cell;

class DrawBuffer {
 public:
  explicit DrawBuffer(int width = 0) : cells_(width > 0 ? width : 0) {}

  int Width() const { return static_cast<int>(cells_.size()); }
  void Resize(int width) { cells_.resize(width > 0 ? width : 0); }
  const term::Cell* Data() const { return cells_.data(); }
  term::Cell& operator[](int x) { return cells_[x]; }
  const term::Cell& operator[](int x) const { return cells_[x]; }

  // count copies of ch in attr from column x.
  void MoveChar(int x, char32_t ch, uint8_t attr, int count);
  // Only the character, or only the attribute, of count cells.
  void PutChar(int x, char32_t ch, int count = 1);
  void PutAttribute(int x, uint8_t attr, int count = 1);
  // CP437 bytes, each byte one cell (converted to its glyph). Returns the
  // number of cells the text took (also the part cut off at the end).
  int MoveCp437(int x, std::string_view bytes, uint8_t attr);
  // UTF-8 text, one cell per code point.
  int MoveUtf8(int x, std::string_view utf8, uint8_t attr);
  // Hot-key text: normal cells in attrs' low byte, the "~X~" parts in its
  // high byte. Cp437 and UTF-8 flavours. Return the cells taken.
  int MoveCStrCp437(int x, std::string_view bytes, uint16_t attrs);
  int MoveCStr(int x, std::string_view utf8, uint16_t attrs);
  // Copies cells.
  void MoveBuf(int x, const term::Cell* src, int count);

  // The text of the buffer as UTF-8 (for tests and printing).
  std::string Text() const;

 private:
  std::vector<term::Cell> cells_;
};

}  // namespace moldar::ui
