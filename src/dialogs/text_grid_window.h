// TextGridWindow: a window whose interior is a grid of characters that
// callers write into by row and column; drawn in the window's scroller
// text colour (palette entry 6) under the frame and title.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/window.h"

namespace moldar::dialogs {

class TextGridWindow : public ui::Window {
 public:
  // The grid is the interior: (height - 2) rows of (width - 2) cells, all
  // blank. A grid that cannot be allocated makes Valid(cmValid) false.
  TextGridWindow(const ui::Rect& bounds, std::string title, int number);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // Copies `text` (UTF-8) into the grid from cell row * columns + column
  // on, cut at the grid's last cell, and redraws; a row or column outside
  // the grid changes nothing.
  void WriteAt(int row, int column, std::string_view text);
  // A row of the grid as UTF-8.
  std::string RowText(int row) const;

  void Draw() override;
  bool Valid(uint16_t command) override;

 private:
  int rows_;
  int columns_;
  std::unique_ptr<char32_t[]> grid_;
};

}  // namespace moldar::dialogs
