/*
 * Paints the clock, the free-memory figure and the transaction notice. The clock and memory views
 * are polled: something must call Update regularly, and it redraws when there is news.
 * ClockView::Draw paints text stored by Update, so the clock is blank before the first one, while
 * HeapView::Draw takes a fresh reading. An empty source is replaced by the system's own.
 */
#include "app/indicators.h"

#include <cstdio>

#include "platform/sys/memory_info.h"

namespace moldar::app {

std::string ClockText(int hour, int minute) {
  char suffix = 'a';
  if (hour > 12) {
    hour -= 12;
    suffix = 'p';
  } else if (hour == 0) {
    hour = 12;
  }
  char text[16];
  // The remainders hold both numbers to two digits: 13:30 gives "01:30p".
  std::snprintf(text, sizeof text, "%02d:%02d%c", hour % 100, minute % 100, suffix);
  return text;
}

// --- ClockView -------------------------------------------------------------

ClockView::ClockView(const ui::Rect& bounds, TimeSource source) : View(bounds), source_(std::move(source)) {
  if (!source_) source_ = sys::LocalTimeOfDay;
}

void ClockView::Update() {
  const sys::TimeOfDay now = source_();
  const uint16_t second = static_cast<uint16_t>(now.second);
  // The difference wraps in 16 bits, so going from 59 to 0 gives 65477 and still counts as a
  // change. From the initial 0xFFFF, second 0 gives 1, enough for a Refresh of 1.
  if (static_cast<uint16_t>(second - LastTime[5]) < Refresh) return;
  LastTime[3] = static_cast<uint16_t>(now.hour);
  LastTime[4] = static_cast<uint16_t>(now.minute);
  LastTime[5] = second;
  time_text_ = ClockText(now.hour, now.minute);
  DrawView();
}

void ClockView::Draw() {
  ui::DrawBuffer b(Size().x);
  const uint8_t attr = MapColor(2);
  b.MoveChar(0, U' ', attr, Size().x);
  b.MoveCp437(0, time_text_, attr);
  WriteLine(0, 0, Size().x, Size().y, b);
}

// --- HeapView --------------------------------------------------------------

HeapView::HeapView(const ui::Rect& bounds, MemorySource source) : View(bounds), source_(std::move(source)) {
  if (!source_) source_ = sys::ReadMemAvailable;
}

uint64_t HeapView::Read() const {
  uint64_t bytes = 0;
  if (!source_(bytes)) return 0;
  return bytes;
}

void HeapView::Update() {
  // OldMem is left to Draw, which records the value it paints.
  if (Read() != OldMem) DrawView();
}

void HeapView::Draw() {
  OldMem = Read();
  const int width = Size().x;
  const int field = width > 1 ? width - 1 : width;
  std::string figure = sys::FormatMemoryFigure(OldMem, field);
  if (static_cast<int>(figure.size()) > field) figure.resize(field);
  ui::DrawBuffer b(width);
  const uint8_t attr = MapColor(2);
  b.MoveChar(0, U' ', attr, width);
  // A 5-character figure in a 9-column field starts at column 4.
  b.MoveCp437(field - static_cast<int>(figure.size()), figure, attr);
  WriteLine(0, 0, width, Size().y, b);
}

// --- TransactionIndicator ---------------------------------------------------

TransactionIndicator::TransactionIndicator(const ui::Rect& bounds)
    : Window(bounds, std::string(), ui::kNoWindowNumber) {
  flags = ui::WindowFlag::kMove;
  // A notice: it never takes the focus from the window the user works in.
  options &= ~ui::OptionFlag::kSelectable;
}

void TransactionIndicator::Draw() {
  Window::Draw();
  WriteStr(2, 1, "TRANSACTIONS ON ", 1);
}

void TransactionIndicator::SizeLimits(ui::Point& min, ui::Point& max) const {
  // Equal limits fix the size.
  min = {kWidth, kHeight};
  max = {kWidth, kHeight};
}

}  // namespace moldar::app
