// A rectangle of cells that views draw into and a terminal presents.
#pragma once

#include <string>
#include <vector>

#include "cell.h"

namespace moldar::term {

class ScreenBuffer {
 public:
  ScreenBuffer() = default;
  ScreenBuffer(int width, int height) { Resize(width, height); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  Size GetSize() const { return {width_, height_}; }

  // Keeps the overlapping cells; new cells are blank.
  void Resize(int width, int height);
  void Fill(Cell cell);

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  Cell& At(int x, int y) { return cells_[static_cast<size_t>(y) * width_ + x]; }
  const Cell& At(int x, int y) const { return cells_[static_cast<size_t>(y) * width_ + x]; }

  // The characters of one row as UTF-8, trailing blanks kept.
  std::string RowText(int y) const;
  // All rows joined with '\n'.
  std::string Text() const;

  friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Cell> cells_;
};

}  // namespace moldar::term
