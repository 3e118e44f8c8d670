#include "views/buffer_window.h"

#include <algorithm>

#include "views/broadcasts.h"
#include "views/buffer_dump.h"
#include "views/buffer_pane.h"
#include "views/pane_cursor.h"
#include "views/pinned_scroll_bar.h"
#include "views/position_indicator.h"
#include "views/print_file.h"

namespace moldar::views {

using namespace moldar::ui;

int BufferRows(uint32_t length) {
  const auto rows = static_cast<int>((length + kBytesPerRow - 1) / kBytesPerRow);
  return std::max(rows, BufferWindow::kMinRows);
}

int BufferVisibleRows(uint32_t length) { return std::min(BufferRows(length), BufferWindow::kMaxVisibleRows); }

BufferWindow::BufferWindow(std::string title, uint8_t* buffer, uint16_t length, uint16_t* data_length)
    : Window(Rect(0, 0, kFixedWidth, BufferVisibleRows(buffer != nullptr ? length : 0) + 2), std::move(title),
             kNoWindowNumber),
      data_length_(data_length) {
  options |= OptionFlag::kTileable | OptionFlag::kCentered;
  flags &= ~WindowFlag::kZoom;

  const Rect extent = GetExtent();
  const int w = extent.Width();
  const int h = extent.Height();

  scroll_bar_ = new PinnedScrollBar(Rect(w - 1, 1, w, h - 1));
  scroll_bar_->grow_mode = GrowFlag::kLoX | GrowFlag::kHiX | GrowFlag::kHiY;
  Insert(scroll_bar_);

  ascii_pane_ = new AsciiBufferPane(Rect(42, 1, 42 + AsciiBufferPane::kWidth, h - 1), scroll_bar_, buffer, length);
  Insert(ascii_pane_);
  hex_pane_ = new HexBufferPane(Rect(1, 1, 1 + HexBufferPane::kWidth, h - 1), scroll_bar_, buffer, length);
  Insert(hex_pane_);

  indicator_ = new PositionIndicator(Rect(2, h - 1, 2 + PositionIndicator::kWidth, h));
  indicator_->grow_mode = GrowFlag::kLoY | GrowFlag::kHiY;
  indicator_->Hide();
  Insert(indicator_);

  hex_pane_->Select();
}

// Panes send themselves as BufferPane*, so that is what info points at.
bool BufferWindow::IsOwnPane(const void* view) const {
  return view != nullptr &&
         (view == static_cast<const BufferPane*>(hex_pane_) || view == static_cast<const BufferPane*>(ascii_pane_));
}

void BufferWindow::PaneCursorMoved(BufferPane* sender) {
  const uint32_t position = sender->CursorPosition() + 1;
  indicator_->SetValue(static_cast<uint16_t>(std::min<uint32_t>(position, UINT16_MAX)));
  BufferPane* other = sender == hex_pane_ ? static_cast<BufferPane*>(ascii_pane_) : static_cast<BufferPane*>(hex_pane_);
  const Point c = sender->Cursor();
  other->SetCursor(c.x / sender->CharsPerByte() * other->CharsPerByte(), c.y);
}

void BufferWindow::PaneByteEdited(BufferPane* sender) {
  if (data_length_ == nullptr) return;
  const uint32_t end = sender->CursorPosition() + 1;
  if (*data_length_ < end) *data_length_ = static_cast<uint16_t>(std::min<uint32_t>(end, UINT16_MAX));
}

bool BufferWindow::PrintDump(PrintFile& out) const {
  return WriteDumpRule(out) && ascii_pane_->PrintDump(out) && hex_pane_->PrintDump(out);
}

void BufferWindow::HandleEvent(Event& event) {
  Window::HandleEvent(event);
  if (event.what != EventKind::kBroadcast) return;
  switch (event.message.command) {
    case cmPaneCursorMoved:
      if (IsOwnPane(event.message.info)) {
        PaneCursorMoved(static_cast<BufferPane*>(event.message.info));
        ClearEvent(event);
      }
      break;
    case cmPaneByteEdited:
      if (IsOwnPane(event.message.info)) {
        PaneByteEdited(static_cast<BufferPane*>(event.message.info));
        ClearEvent(event);
      }
      break;
    case cmBuffersChanged:
      DrawView();
      break;
    case cmPrintView:
      PrintDump(CurrentPrintFile());
      break;
    default:
      break;
  }
}

void BufferWindow::SetState(ui::StateFlags state, bool enable) {
  Window::SetState(state, enable);
  if ((state & StateFlag::kActive) && indicator_ != nullptr)
    indicator_->SetState(StateFlag::kVisible, GetState(StateFlag::kActive));
}

void BufferWindow::SizeLimits(Point& min, Point& max) const {
  Window::SizeLimits(min, max);
  min.x = fixed_width_;
  max.x = fixed_width_;
}

}  // namespace moldar::views
