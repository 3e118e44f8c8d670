/*
 * Runs the page size calculator: PageSizeCommand shows the input dialog, passes its two numbers to
 * ComputePageSizes and shows the resulting table in a second dialog. The table dialog gets
 * finished text lines and does no arithmetic on the figures.
 */
#include "dialogs/page_size_dialog.h"

#include <memory>

#include "dialogs/file_choice.h"
#include "platform/text/cp437.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/program.h"
#include "platform/ui/static_text.h"
#include "views/help_contexts.h"
#include "widgets/range_input_line.h"

namespace moldar::dialogs {

PageSizeDialog::PageSizeDialog() : Dialog(ui::Rect(0, 0, 35, 10), "Calculate Page Size") {
  help_ctx = views::kPageSizeDialogHelpContext;
  options |= ui::OptionFlag::kCentered;
  // The limits are the constants ComputePageSizes tests, so the input lines and the calculation
  // agree on what is valid.
  record_size_ = Make<widgets::RangeInputLine>(ui::Rect(6, 2, 13, 3), 4, kMinRecordSize, kMaxRecordSize, "Record Size");
  Make<ui::Label>(ui::Rect(4, 1, 16, 2), "~R~ecord Size", record_size_);
  duplicate_keys_ = Make<widgets::RangeInputLine>(ui::Rect(6, 5, 10, 6), 4, kMinDuplicateKeys, kMaxDuplicateKeys,
                                                  "Number Of Duplicate Keys");
  Make<ui::Label>(ui::Rect(4, 4, 29, 5), "~N~umber Of Duplicate Keys", duplicate_keys_);
  Make<ui::Button>(ui::Rect(6, 7, 14, 9), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
  Make<ui::Button>(ui::Rect(18, 7, 28, 9), "~C~ancel", ui::cmCancel, ui::ButtonFlag::kNormal);
  record_size_->Select();
}

void PageSizeDialog::SetValues(const PageSizeValues& values) {
  record_size_->SetNumber(values.record_size);
  duplicate_keys_->SetNumber(values.duplicate_keys);
}

PageSizeValues PageSizeDialog::Values() const {
  PageSizeValues values;
  values.record_size = record_size_->Number();
  values.duplicate_keys = duplicate_keys_->Number();
  return values;
}

PageSizeTableDialog::PageSizeTableDialog(const PageSizeTable& table) : Dialog(ui::Rect(0, 0, 47, 17), "Page Size") {
  help_ctx = views::kPageSizeTableHelpContext;
  options |= ui::OptionFlag::kCentered;
  Make<ui::StaticText>(ui::Rect(2, 1, 44, 2), kPageSizeHeading);
  // The rule comes as CP437 bytes and is converted to UTF-8 for display; its 45 characters fill
  // columns 1 to 45 exactly.
  Make<ui::StaticText>(ui::Rect(1, 2, 46, 3), text::Cp437ToUtf8(PageSizeRule()));
  for (int i = 1; i <= kPageSizeRowCount; ++i)
    Make<ui::StaticText>(ui::Rect(2, i + 2, 44, i + 3), PageSizeRowLine(table.rows[i - 1]));
  Make<ui::StaticText>(ui::Rect(2, 12, 44, 13), BestPageSizeLine(table.best_page_size));
  Make<ui::Button>(ui::Rect(19, 14, 27, 16), "O~K~", ui::cmOK, ui::ButtonFlag::kDefault);
}

void PageSizeCommand(ui::Program& program) {
  PageSizeValues asked;
  {
    // Run by reference below, so that the values can still be read after the run; the block then
    // destroys this dialog before the table opens.
    auto ask = std::make_unique<PageSizeDialog>();
    ask->SetValues(asked);
    if (program.ExecuteDialog(*ask) == ui::cmCancel) return;
    asked = ask->Values();
  }
  const auto table = ComputePageSizes(asked.record_size, asked.duplicate_keys);
  if (!table) return;  // the range checks keep this from happening
  program.ExecuteDialog(std::make_unique<PageSizeTableDialog>(*table));
}

}  // namespace moldar::dialogs
