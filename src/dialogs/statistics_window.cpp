/*
 * Opens a scrolling report on a record file and prints it on request. OpenStatisticsWindow takes
 * the definition with Stat and sizes the report, the window builds a scroll bar and a view inside
 * its frame, and the view makes each line when it is drawn or printed. The view holds a copy of
 * the definition but only a reference to the file, so the file object must outlive the window.
 */
#include "dialogs/statistics_window.h"

#include <algorithm>

#include "dialogs/statistics_line.h"
#include "platform/ui/program.h"
#include "platform/ui/scroll_bar.h"
#include "record/keyed_file.h"
#include "views/broadcasts.h"
#include "views/help_contexts.h"
#include "views/name_part.h"
#include "views/print_file.h"

namespace moldar::dialogs {

using namespace moldar::ui;

StatisticsView::StatisticsView(const Rect& bounds, ScrollBar* v_scroll_bar, record::KeyedFile& file,
                               const record::FileSpecBuffer& statistics, uint16_t line_count)
    : Scroller(bounds, nullptr, v_scroll_bar), file_(file), statistics_(statistics), line_count_(line_count) {
  grow_mode = GrowFlag::kHiY;
  // One empty line follows the last report line.
  SetLimit(0, line_count_ + 1);
}

std::string StatisticsView::StatisticsLine(int n) const {
  const StatisticsLiveValues live{file_.LongestKey(), file_.SegmentCount(), file_.CurrentKeyNumber()};
  return dialogs::StatisticsLine(statistics_, line_count_, live, n);
}

void StatisticsView::Draw() {
  const uint8_t attr = MapColor(1);
  for (int r = 0; r < Size().y; ++r) {
    DrawBuffer b(Size().x);
    b.MoveChar(0, U' ', attr, Size().x);
    b.MoveCp437(0, StatisticsLine(Delta().y + r + 1), attr);
    WriteLine(0, r, Size().x, 1, b);
  }
}

// The height is the report plus one empty line, limited by the screen, plus 2 for the frame. On 25
// rows, 13 lines give min(14, 21) + 2 = 16, and 60 lines give 23. The inner max keeps at least one
// interior row on a very low screen.
StatisticsWindow::StatisticsWindow(std::string_view name_part, uint16_t line_count, record::KeyedFile& file,
                                   const record::FileSpecBuffer& statistics, int screen_height)
    : Window(Rect(0, 0, kFixedWidth, std::min<int>(line_count + 1, std::max(screen_height - 4, 1)) + 2),
             " File Statistics: " + std::string(name_part) + " ", kNoWindowNumber) {
  help_ctx = views::kStatisticsHelpContext;
  options |= OptionFlag::kTileable | OptionFlag::kCentered;
  flags &= ~WindowFlag::kZoom;
  ScrollBar* bar = StandardScrollBar(ScrollBarOption::kVertical | ScrollBarOption::kHandleKeyboard);
  bar->grow_mode = GrowFlag::kLoX | GrowFlag::kHiX | GrowFlag::kHiY;
  // Shrinking by one on each side leaves 69 of the 71 columns, exactly a report line.
  view_ = Make<StatisticsView>(GetExtent().Grown(-1, -1), bar, file, statistics, line_count);
}

bool StatisticsWindow::PrintReport(views::PrintFile& out) const {
  if (!out.WriteLine(Title()) || !out.WriteLine("")) return false;
  // Goes through the whole report, whatever part is scrolled into view.
  for (int n = 1; n <= view_->LineCount(); ++n)
    if (!out.WriteLine(PrintedStatisticsLine(view_->StatisticsLine(n)))) return false;
  return true;
}

void StatisticsWindow::HandleEvent(Event& event) {
  Window::HandleEvent(event);
  if (event.what != EventKind::kBroadcast) return;
  if (event.message.command == views::cmBuffersChanged)
    DrawView();
  else if (event.message.command == views::cmPrintView)
    PrintReport(views::CurrentPrintFile());
}

void StatisticsWindow::SizeLimits(Point& min, Point& max) const {
  Window::SizeLimits(min, max);
  // Equal limits fix the width, so resizing can change only the height.
  min.x = fixed_width_;
  max.x = fixed_width_;
}

StatisticsWindow* OpenStatisticsWindow(Program& program, record::KeyedFile& file) {
  record::FileSpecBuffer statistics{};
  file.Stat(statistics);
  uint16_t line_count = kStatisticsHeaderLines;
  if (file.Status() == 0) {
    line_count = static_cast<uint16_t>(kStatisticsHeaderLines + file.SegmentCount());
  } else {
    // Drops whatever the failed call left in the buffer, so the header lines show zeros and "No".
    statistics.fill(0);
  }
  return program.InsertWindow(std::make_unique<StatisticsWindow>(views::TitleNamePart(file.Name()), line_count, file,
                                                                 statistics, program.Size().y));
}

}  // namespace moldar::dialogs
