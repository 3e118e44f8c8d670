/*
 * Shows one byte buffer in a hex and an ASCII pane on a shared scroll bar, and keeps cursors,
 * position indicator, title and undo history in step with the bytes. The panes report by
 * broadcast: a cursor move is mirrored in the other pane, a typed byte may extend the data length.
 * Changed bytes are found by comparing the buffer with last_, a copy taken at the previous change,
 * so edits from other windows and dialogs are recorded in the same way.
 */
#include "views/buffer_window.h"

#include <algorithm>

#include "views/broadcasts.h"
#include "views/buffer_dump.h"
#include "views/buffer_find.h"
#include "views/buffer_pane.h"
#include "views/pane_cursor.h"
#include "views/pinned_scroll_bar.h"
#include "views/position_indicator.h"
#include "views/print_file.h"

namespace moldar::views {

using namespace moldar::ui;

namespace {
constexpr uint16_t kCtrlZ = 0x2C1A;
constexpr uint16_t kCtrlF = 0x2106;
constexpr uint16_t kCtrlT = 0x1414;
}  // namespace

int BufferRows(uint32_t length) {
  // A started row counts as a whole one: at 20 bytes a row, 81 bytes give (81 + 19) / 20 = 5 rows,
  // while 0 to 80 bytes give the minimum of 4.
  const auto rows = static_cast<int>((length + kBytesPerRow - 1) / kBytesPerRow);
  return std::max(rows, BufferWindow::kMinRows);
}

int BufferVisibleRows(uint32_t length) { return std::min(BufferRows(length), BufferWindow::kMaxVisibleRows); }

BufferWindow::BufferWindow(std::string title, uint8_t* buffer, uint16_t length, uint16_t* data_length)
    : Window(Rect(0, 0, kFixedWidth, BufferVisibleRows(buffer != nullptr ? length : 0) + 2), std::move(title),
             kNoWindowNumber),
      data_length_(data_length) {
  buffer_ = buffer;
  length_ = buffer != nullptr ? length : 0;
  // Kept without the change mark, so that ShowModified can build either form of the title and the
  // mark never piles up.
  plain_title_ = Title();
  last_.assign(buffer_, buffer_ + length_);
  last_data_length_ = data_length_ != nullptr ? *data_length_ : 0;
  options |= OptionFlag::kTileable | OptionFlag::kCentered;
  flags &= ~WindowFlag::kZoom;

  const Rect extent = GetExtent();
  const int w = extent.Width();
  const int h = extent.Height();

  // Made before the panes, because both take it in their constructors and scroll by it together.
  scroll_bar_ = Make<PinnedScrollBar>(Rect(w - 1, 1, w, h - 1));
  scroll_bar_->grow_mode = GrowFlag::kLoX | GrowFlag::kHiX | GrowFlag::kHiY;

  ascii_pane_ = Make<AsciiBufferPane>(Rect(42, 1, 42 + AsciiBufferPane::kWidth, h - 1), scroll_bar_, buffer, length);
  hex_pane_ = Make<HexBufferPane>(Rect(1, 1, 1 + HexBufferPane::kWidth, h - 1), scroll_bar_, buffer, length);

  // Hidden before it joins, so that it never shows or takes the focus.
  auto indicator = std::make_unique<PositionIndicator>(Rect(2, h - 1, 2 + PositionIndicator::kWidth, h));
  indicator->grow_mode = GrowFlag::kLoY | GrowFlag::kHiY;
  indicator->Hide();
  indicator_ = Insert(std::move(indicator));

  hex_pane_->Select();
}

// Panes send themselves as BufferPane*, so that is what info points at.
bool BufferWindow::IsOwnPane(const void* view) const {
  // Null is ruled out first: while the constructor runs a pane pointer may itself still be null
  // and would match.
  return view != nullptr &&
         (view == static_cast<const BufferPane*>(hex_pane_) || view == static_cast<const BufferPane*>(ascii_pane_));
}

void BufferWindow::PaneCursorMoved(BufferPane* sender) {
  const uint32_t position = sender->CursorPosition() + 1;
  indicator_->SetValue(static_cast<uint16_t>(std::min<uint32_t>(position, UINT16_MAX)));
  BufferPane* other = sender == hex_pane_ ? static_cast<BufferPane*>(ascii_pane_) : static_cast<BufferPane*>(hex_pane_);
  const Point c = sender->Cursor();
  // The column goes by way of the byte: dividing drops the place within it. From a pane with two
  // characters a byte to one with a single character, column 7 becomes 7 / 2 * 1 = 3.
  other->SetCursor(c.x / sender->CharsPerByte() * other->CharsPerByte(), c.y);
}

void BufferWindow::PaneByteEdited(BufferPane* sender) {
  if (data_length_ == nullptr) return;
  // The cursor must still stand on the typed byte here. With a data length of 10, typing at offset
  // 12 makes it 13, and typing at offset 4 leaves it alone.
  const uint32_t end = sender->CursorPosition() + 1;
  if (*data_length_ < end) *data_length_ = static_cast<uint16_t>(std::min<uint32_t>(end, UINT16_MAX));
  // The edit itself was remembered with the length before it.
  last_data_length_ = *data_length_;
}

void BufferWindow::FollowChange(const void* sender) {
  const uint16_t data_length = data_length_ != nullptr ? *data_length_ : 0;
  if (sender == nullptr) {
    undo_.clear();
  } else {
    // One range covers all differences: if bytes 3 and 7 changed, first is 3, end is 8, and the
    // five old bytes from 3 to 7 are kept.
    size_t first = 0;
    while (first < length_ && buffer_[first] == last_[first]) ++first;
    // A broadcast that changed neither bytes nor length adds no entry. If only the length changed,
    // first equals length_ and the entry holds no bytes, just the old length.
    if (first < length_ || data_length != last_data_length_) {
      size_t end = length_;
      while (end > first && buffer_[end - 1] == last_[end - 1]) --end;
      Change change;
      change.offset = static_cast<uint32_t>(first);
      change.before.assign(last_.begin() + static_cast<std::ptrdiff_t>(first),
                           last_.begin() + static_cast<std::ptrdiff_t>(end));
      change.data_length = last_data_length_;
      undo_.push_back(std::move(change));
    }
  }
  last_.assign(buffer_, buffer_ + length_);
  last_data_length_ = data_length;
  ShowModified();
}

void BufferWindow::ShowModified() {
  const std::string title = Modified() ? "* " + plain_title_ : plain_title_;
  // FollowChange calls this on every broadcast, so the title is set only when the mark comes or
  // goes.
  if (title != Title()) SetTitle(title);
}

bool BufferWindow::Undo() {
  if (undo_.empty()) return false;
  const Change change = std::move(undo_.back());
  undo_.pop_back();
  std::copy(change.before.begin(), change.before.end(), buffer_ + change.offset);
  if (data_length_ != nullptr) *data_length_ = change.data_length;
  // Must come before the broadcast: FollowChange then finds no difference in this window and does
  // not record the undo as a new change.
  last_.assign(buffer_, buffer_ + length_);
  last_data_length_ = change.data_length;
  ShowModified();
  BroadcastBuffersChanged(this);
  return true;
}

bool BufferWindow::PrintDump(PrintFile& out) const {
  return WriteDumpRule(out) && ascii_pane_->PrintDump(out) && hex_pane_->PrintDump(out);
}

void BufferWindow::HandleEvent(Event& event) {
  // Taken before Window::HandleEvent, so that these keys do not reach the panes as input.
  if (event.what == EventKind::kKeyDown &&
      (event.key.code == kCtrlZ || event.key.code == kCtrlF || event.key.code == kCtrlT)) {
    const uint16_t code = event.key.code;
    ClearEvent(event);
    if (code == kCtrlZ) {
      Undo();
    } else if (code == kCtrlF) {
      FindBytesCommand(*this);
    } else {
      GoToOffsetCommand(*this);
    }
    return;
  }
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
      // Not cleared, unlike the panes' own messages, since other windows may show the same memory
      // and have to follow too.
      FollowChange(event.message.info);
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
  // A state change can arrive before the constructor has made the indicator.
  if ((state & StateFlag::kActive) && indicator_ != nullptr)
    indicator_->SetState(StateFlag::kVisible, GetState(StateFlag::kActive));
}

void BufferWindow::SizeLimits(Point& min, Point& max) const {
  Window::SizeLimits(min, max);
  // Equal limits fix the width, and the height keeps the limits set by the base class.
  min.x = fixed_width_;
  max.x = fixed_width_;
}

}  // namespace moldar::views
