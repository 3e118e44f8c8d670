// RecordListViewer: a one-column list over a sliding cache of at most 100
// records of some ordered source. Moving past either end of the cache
// fetches more records from the source and drops as many from the other
// end; Ctrl+PgUp and Ctrl+PgDn reload the cache from the first or the last
// record. The viewer knows nothing of files: subclasses position the source
// (PositionAt), read one record (FetchRecord) and format it (FormatRow).
//
// The list's range is the number of cached items; its focused and top
// indices are cache indices. AtStart() / AtEnd() say whether the first /
// last record of the source is in the cache.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/ui/list_viewer.h"
#include "views/record_list_item.h"

namespace moldar::views {

enum class PositionKind : uint8_t { kFirstCached, kLastCached, kFirstRecord, kLastRecord };
enum class FetchKind : uint8_t { kCurrent, kNext, kPrevious };

class RecordListViewer : public ui::ListViewer {
 public:
  static constexpr int kCacheLimit = 100;
  static constexpr int kMaxLineWidth = 255;

  RecordListViewer(const ui::Rect& bounds, ui::ScrollBar* h_scroll_bar, ui::ScrollBar* v_scroll_bar);
  ~RecordListViewer() override;

  // After the new bounds, the horizontal range lets the 255th character of
  // a line come into view.
  void ChangeBounds(const ui::Rect& bounds) override;
  // The keys that move past an end of the cache fetch first; see the .cpp.
  void HandleEvent(ui::Event& event) override;
  // Draws the whole list again after the focus moved.
  void FocusItem(int item) override;

  // Reads up to `kCacheLimit - list height) / 3` records past the last
  // cached item (after) or before the first (before), dropping as many
  // from the other end once the cache is full. Returns the number added.
  virtual int16_t FetchMore(bool after);
  // Refills the cache from the first record (fromStart) or the last.
  virtual void Reload(bool from_start);

  // Makes the record of `kind` the source's current one; false when it
  // cannot (a cached record deleted since it was read).
  virtual bool PositionAt(PositionKind kind) = 0;
  // A new item for the current, next or previous record, or none at the
  // end of the source or after a failure.
  virtual std::optional<RecordListItem> FetchRecord(FetchKind kind) = 0;
  // The line for the record the source holds now.
  virtual std::string FormatRow() = 0;

  const std::deque<RecordListItem>& Cache() const { return cache_; }
  bool AtStart() const { return at_start_; }
  bool AtEnd() const { return at_end_; }
  int MaxLineWidth() const { return max_line_width_; }

  // How many records FetchMore asks for with `list_height` rows shown.
  static int FetchBatch(int list_height);

 protected:
  void UpdateHorizontalRange();

 private:
  std::deque<RecordListItem> cache_;
  bool at_start_ = false;
  bool at_end_ = false;
  int max_line_width_ = kMaxLineWidth;
};

}  // namespace moldar::views
