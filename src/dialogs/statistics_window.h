// StatisticsWindow: " File Statistics: <name> ", a 71-column report of the
// open file's parameters, flags and key segments (see statistics_line.h),
// scrolled by its vertical scroll bar and the cursor keys. The definition
// is a snapshot taken when the window opened; longest key, segment count
// and current key number are read from the file object at every redraw,
// and cmBuffersChanged redraws. On cmPrintView the window writes its title,
// an empty line and the report lines (arrows as 'A' and 'D').
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/scroller.h"
#include "platform/ui/window.h"
#include "record/file_layout.h"

namespace moldar::record {
class KeyedFile;
}

namespace moldar::ui {
class Program;
}

namespace moldar::views {
class PrintFile;
}

namespace moldar::dialogs {

class StatisticsView : public ui::Scroller {
 public:
  StatisticsView(const ui::Rect& bounds, ui::ScrollBar* v_scroll_bar, record::KeyedFile& file,
                 const record::FileSpecBuffer& statistics, uint16_t line_count);

  uint16_t LineCount() const { return line_count_; }
  // Line n (from 1) with the file object's values of the moment.
  std::string StatisticsLine(int n) const;

  void Draw() override;

 private:
  record::KeyedFile& file_;
  record::FileSpecBuffer statistics_;
  uint16_t line_count_;
};

class StatisticsWindow : public ui::Window {
 public:
  static constexpr uint8_t kFixedWidth = 71;

  // `name_part` is the file's name part (UTF-8); `statistics` what Stat
  // returned (copied); `line_count` 10 + the file's segment count.
  StatisticsWindow(std::string_view name_part, uint16_t line_count, record::KeyedFile& file,
                   const record::FileSpecBuffer& statistics, int screen_height);

  StatisticsView* ReportView() const { return view_; }
  uint8_t FixedWidth() const { return fixed_width_; }

  // Title, empty line, report lines; false at the first failed write.
  bool PrintReport(views::PrintFile& out) const;

  void HandleEvent(ui::Event& event) override;
  void SizeLimits(ui::Point& min, ui::Point& max) const override;

 private:
  uint8_t fixed_width_ = kFixedWidth;
  StatisticsView* view_ = nullptr;
};

// Command 140, Statistics: reads the file's definition with Stat and opens
// the report, inserted into the desktop once the program accepts it. A
// failed Stat has been reported by the file object; the window then opens
// on an empty definition without segment lines. The window, or nullptr.
StatisticsWindow* OpenStatisticsWindow(ui::Program& program, record::KeyedFile& file);

}  // namespace moldar::dialogs
