#include "dialogs/statistics_window.h"

#include <algorithm>

#include "dialogs/statistics_line.h"
#include "platform/ui/program.h"
#include "platform/ui/scroll_bar.h"
#include "record/keyed_file.h"
#include "views/broadcasts.h"
#include "views/name_part.h"
#include "views/print_file.h"

namespace moldar::dialogs {

using namespace moldar::ui;

StatisticsView::StatisticsView(const Rect& bounds, ScrollBar* vScrollBar, record::KeyedFile& file,
                               const record::FileSpecBuffer& statistics, uint16_t lineCount)
    : Scroller(bounds, nullptr, vScrollBar), file_(file), statistics_(statistics), lineCount_(lineCount) {
  grow_mode = GrowFlag::kHiY;
  // One empty line follows the last report line.
  SetLimit(0, lineCount_ + 1);
}

std::string StatisticsView::StatisticsLine(int n) const {
  const StatisticsLiveValues live{file_.LongestKey(), file_.SegmentCount(), file_.CurrentKeyNumber()};
  return dialogs::StatisticsLine(statistics_, lineCount_, live, n);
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

StatisticsWindow::StatisticsWindow(std::string_view namePart, uint16_t lineCount, record::KeyedFile& file,
                                   const record::FileSpecBuffer& statistics, int screenHeight)
    : Window(Rect(0, 0, kFixedWidth, std::min<int>(lineCount + 1, std::max(screenHeight - 4, 1)) + 2),
             " File Statistics: " + std::string(namePart) + " ", kNoWindowNumber) {
  options |= OptionFlag::kTileable | OptionFlag::kCentered;
  flags &= ~WindowFlag::kZoom;
  ScrollBar* bar = StandardScrollBar(ScrollBarOption::kVertical | ScrollBarOption::kHandleKeyboard);
  bar->grow_mode = GrowFlag::kLoX | GrowFlag::kHiX | GrowFlag::kHiY;
  view_ = new StatisticsView(GetExtent().Grown(-1, -1), bar, file, statistics, lineCount);
  Insert(view_);
}

bool StatisticsWindow::PrintReport(views::PrintFile& out) const {
  if (!out.WriteLine(Title()) || !out.WriteLine("")) return false;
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
  min.x = fixedWidth_;
  max.x = fixedWidth_;
}

StatisticsWindow* OpenStatisticsWindow(Program& program, record::KeyedFile& file) {
  record::FileSpecBuffer statistics{};
  file.Stat(statistics);
  uint16_t lineCount = kStatisticsHeaderLines;
  if (file.Status() == 0) {
    lineCount = static_cast<uint16_t>(kStatisticsHeaderLines + file.SegmentCount());
  } else {
    statistics.fill(0);
  }
  auto* window = new StatisticsWindow(views::TitleNamePart(file.Name()), lineCount, file, statistics, program.Size().y);
  return static_cast<StatisticsWindow*>(program.InsertWindow(window));
}

}  // namespace moldar::dialogs
