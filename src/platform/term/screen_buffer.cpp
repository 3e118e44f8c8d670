/*
 * Cells sit in one row-major vector, so a new width gives kept cells new indexes, and text is read
 * out row by row as UTF-8.
 */
#include "screen_buffer.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace moldar::term {

void ScreenBuffer::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<Cell> cells(static_cast<size_t>(width) * height);
  // At still indexes with the old width_ here, so the members change only after the copy: going
  // from width 80 to 100, cell (0, 1) moves from index 80 to 100.
  for (int y = 0; y < std::min(height, height_); ++y)
    for (int x = 0; x < std::min(width, width_); ++x) cells[static_cast<size_t>(y) * width + x] = At(x, y);
  cells_ = std::move(cells);
  width_ = width;
  height_ = height;
}

void ScreenBuffer::Fill(Cell cell) { std::fill(cells_.begin(), cells_.end(), cell); }

std::string ScreenBuffer::RowText(int y) const {
  std::string out;
  if (y < 0 || y >= height_) return out;
  for (int x = 0; x < width_; ++x) text::AppendUtf8(out, At(x, y).ch);
  return out;
}

std::string ScreenBuffer::Text() const {
  std::string out;
  for (int y = 0; y < height_; ++y) {
    if (y) out += '\n';
    out += RowText(y);
  }
  return out;
}

}  // namespace moldar::term
