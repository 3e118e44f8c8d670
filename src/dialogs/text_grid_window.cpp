/*
 * Keeps the window's interior as one row-by-row array of characters. WriteAt changes the array and
 * asks for a redraw, and Draw paints it inside the frame, so the text survives repainting.
 */
#include "dialogs/text_grid_window.h"

#include <algorithm>
#include <new>

#include "platform/ui/draw_buffer.h"
#include "platform/ui/text.h"

namespace moldar::dialogs {
namespace {

constexpr uint8_t kGridColor = 6;

}  // namespace

TextGridWindow::TextGridWindow(const ui::Rect& bounds, std::string title, int number)
    : Window(bounds, std::move(title), number), rows_(std::max(0, Size().y - 2)), columns_(std::max(0, Size().x - 2)) {
  const size_t cells = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  // A failed allocation leaves grid_ null instead of throwing; Valid then refuses the window, and
  // the other methods that use the grid return early.
  grid_.reset(new (std::nothrow) char32_t[cells == 0 ? 1 : cells]);
  if (grid_) std::fill_n(grid_.get(), cells, U' ');
}

bool TextGridWindow::Valid(uint16_t command) {
  if (command == ui::cmValid && !grid_) return false;
  return Window::Valid(command);
}

void TextGridWindow::WriteAt(int row, int column, std::string_view text) {
  if (!grid_ || row < 0 || column < 0 || row >= rows_ || column >= columns_) return;
  const std::u32string chars = ui::DecodeUtf8(text);
  const size_t start = static_cast<size_t>(row) * columns_ + column;
  const size_t cells = static_cast<size_t>(rows_) * columns_;
  // Text runs on into the next row: with 2 rows of 10, "abcd" written at row 0, column 8 puts "cd"
  // at the start of row 1.
  const size_t n = std::min(chars.size(), cells - start);
  std::copy_n(chars.begin(), n, grid_.get() + start);
  DrawView();
}

std::string TextGridWindow::RowText(int row) const {
  if (!grid_ || row < 0 || row >= rows_) return {};
  return ui::EncodeUtf8(std::u32string_view(grid_.get() + static_cast<size_t>(row) * columns_, columns_));
}

void TextGridWindow::Draw() {
  Window::Draw();
  if (!grid_) return;
  const uint8_t color = MapColor(kGridColor);
  for (int r = 0; r < rows_; ++r) {
    ui::DrawBuffer b(columns_);
    for (int c = 0; c < columns_; ++c) b.MoveChar(c, grid_[static_cast<size_t>(r) * columns_ + c], color, 1);
    // The offset of 1 skips the frame.
    WriteLine(1, 1 + r, columns_, 1, b);
  }
}

}  // namespace moldar::dialogs
