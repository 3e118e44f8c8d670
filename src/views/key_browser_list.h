// KeyBrowserList: the records of the open file in the order of its current
// key path, one line each with the value of every key segment of the file
// decoded by its key type. The records come from the file object: Get
// First, Get Last, Get Next and Get Previous on the current key number, and
// Get Direct to go back to a cached record, all without locks. End of file
// ends a fetch quietly; other failures are reported as usual and end it.
//
// Selecting a line (Space, double click) reads that record again by its
// position, so it becomes the current record with its bytes in the data
// buffer; the window then tells every view that the buffers changed.
#pragma once

#include "views/record_list_viewer.h"

namespace moldar::record {
class KeyedFile;
}

namespace moldar::views {

class KeyBrowserList : public RecordListViewer {
 public:
  KeyBrowserList(const ui::Rect& bounds, ui::ScrollBar* h_scroll_bar, ui::ScrollBar* v_scroll_bar,
                 record::KeyedFile& file);

  record::KeyedFile& File() const { return file_; }

  // Lines in the window's scroller colours, the focused one selected.
  std::string_view GetPalette() const override;
  std::string GetText(int item, int max_len) override;
  void SelectItem(int item) override;

  bool PositionAt(PositionKind kind) override;
  std::optional<RecordListItem> FetchRecord(FetchKind kind) override;
  std::string FormatRow() override;

 private:
  record::KeyedFile& file_;
};

// The line of the record in `file`'s data buffer: each key segment's text
// followed by a space, cut at 255 characters (CP437).
std::string FormatKeyRow(const record::KeyedFile& file);

}  // namespace moldar::views
