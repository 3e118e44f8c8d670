// The page size calculator's dialogs and command: PageSizeDialog asks for
// the record size (1-4096) and the number of keys that allow duplicates
// (0-24); PageSizeTableDialog shows the eight rows of the table (see
// page_size_table.h) and "Best page size is <n> Bytes".
#pragma once

#include <cstdint>

#include "dialogs/page_size_table.h"
#include "platform/ui/dialog.h"

namespace moldar::widgets {
class RangeInputLine;
}

namespace moldar::ui {
class Program;
}

namespace moldar::dialogs {

// What the calculator asks.
struct PageSizeValues {
  int32_t record_size = 0;
  int32_t duplicate_keys = 0;  // keys that allow duplicates
};

// "Calculate Page Size", 35 x 10, centred.
class PageSizeDialog : public ui::Dialog {
 public:
  PageSizeDialog();

  void SetValues(const PageSizeValues& values);
  PageSizeValues Values() const;

  widgets::RangeInputLine* RecordSizeLine() const { return record_size_; }
  widgets::RangeInputLine* DuplicateKeysLine() const { return duplicate_keys_; }

 private:
  widgets::RangeInputLine* record_size_;
  widgets::RangeInputLine* duplicate_keys_;
};

// "Page Size", 47 x 17, centred, with an OK button.
class PageSizeTableDialog : public ui::Dialog {
 public:
  explicit PageSizeTableDialog(const PageSizeTable& table);
};

// The routine of the Page Size command: asks, computes, shows the table.
// Cancel ends it; nothing else changes.
void PageSizeCommand(ui::Program& program);

}  // namespace moldar::dialogs
