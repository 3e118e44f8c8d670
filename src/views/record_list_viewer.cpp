#include "views/record_list_viewer.h"

#include <algorithm>

#include "platform/ui/keys.h"
#include "platform/ui/scroll_bar.h"
#include "views/busy_notice.h"

namespace moldar::views {

using namespace moldar::ui;

RecordListViewer::RecordListViewer(const Rect& bounds, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar)
    : ListViewer(bounds, 1, h_scroll_bar, v_scroll_bar) {
  UpdateHorizontalRange();
}

RecordListViewer::~RecordListViewer() = default;

// Text starts one column in from the list's left edge, so the last
// character of a 255-character line is in view once the line is shifted
// left by 256 - width.
void RecordListViewer::UpdateHorizontalRange() {
  if (HScrollBar() == nullptr) return;
  HScrollBar()->SetRange(0, std::max(0, max_line_width_ + 1 - Size().x));
}

void RecordListViewer::ChangeBounds(const Rect& bounds) {
  ListViewer::ChangeBounds(bounds);
  UpdateHorizontalRange();
}

void RecordListViewer::FocusItem(int item) {
  ListViewer::FocusItem(item);
  DrawView();
}

int RecordListViewer::FetchBatch(int list_height) { return std::max(1, (kCacheLimit - list_height) / 3); }

void RecordListViewer::Reload(bool from_start) {
  BusyNoticeScope busy;
  PositionAt(from_start ? PositionKind::kFirstRecord : PositionKind::kLastRecord);
  cache_.clear();
  const FetchKind kind = from_start ? FetchKind::kNext : FetchKind::kPrevious;
  std::optional<RecordListItem> item = FetchRecord(FetchKind::kCurrent);
  int room = kCacheLimit;
  while (item && room > 0) {
    if (from_start)
      cache_.push_back(std::move(*item));
    else
      cache_.push_front(std::move(*item));
    --room;
    item = FetchRecord(kind);
  }
  // A record read past a full cache is dropped.
  SetRange(static_cast<int>(cache_.size()));
  if (from_start) {
    at_start_ = true;
    at_end_ = room > 0;
  } else {
    at_end_ = true;
    at_start_ = room > 0;
  }
}

int16_t RecordListViewer::FetchMore(bool after) {
  if (cache_.empty()) return 0;
  BusyNoticeScope busy;
  const size_t size_before = cache_.size();
  const PositionKind end = after ? PositionKind::kLastCached : PositionKind::kFirstCached;
  if (!PositionAt(end)) {
    // The cached record at this end is gone (deleted since it was read):
    // it is dropped and its neighbour is the starting point. Failing that
    // too, nothing is known about this end: it is not taken for the end
    // of the source.
    if (after)
      cache_.pop_back();
    else
      cache_.pop_front();
    if (cache_.empty()) {
      Reload(true);
      return 0;
    }
    if (!PositionAt(end)) {
      SetRange(static_cast<int>(cache_.size()));
      return 0;
    }
  }
  const FetchKind kind = after ? FetchKind::kNext : FetchKind::kPrevious;
  const int wanted = FetchBatch(Rows());
  int added = 0;
  int dropped = 0;
  std::optional<RecordListItem> item = FetchRecord(kind);
  while (item && added < wanted) {
    if (cache_.size() >= static_cast<size_t>(kCacheLimit)) {
      if (after)
        cache_.pop_front();
      else
        cache_.pop_back();
      ++dropped;
    }
    if (after)
      cache_.push_back(std::move(*item));
    else
      cache_.push_front(std::move(*item));
    item = FetchRecord(kind);
    ++added;
  }
  if (after) {
    at_end_ = added < wanted;
    at_start_ = at_start_ && dropped == 0;
  } else {
    at_start_ = added < wanted;
    at_end_ = at_end_ && dropped == 0;
  }
  if (cache_.size() != size_before) SetRange(static_cast<int>(cache_.size()));
  return static_cast<int16_t>(added);
}

// Before the list's own handling of a key: a move that would leave the
// cache at an end that is not the end of the source first fetches more
// records there, and the indices follow the items they pointed at.
void RecordListViewer::HandleEvent(Event& event) {
  if (event.what == EventKind::kKeyDown) {
    const int focused = Focused();
    const int height = Rows();
    int target = focused;
    switch (CtrlToArrow(event.key.code)) {
      case kKeyUp:
        target = focused - 1;
        break;
      case kKeyDown:
        target = focused + 1;
        break;
      case kKeyPgUp:
        target = focused - height;
        break;
      case kKeyPgDn:
        target = focused + height;
        break;
      case kKeyCtrlPgUp:
        if (!at_start_) Reload(true);
        target = Focused();
        break;
      case kKeyCtrlPgDn:
        if (!at_end_) Reload(false);
        target = Focused();
        break;
      default:
        break;
    }
    const int cached = static_cast<int>(cache_.size());
    if (target < 0 && !at_start_) {
      const int added = FetchMore(false);
      SetIndices(TopItem() + added, Focused() + added);
    } else if (target >= cached && !at_end_) {
      const size_t before = cache_.size();
      const int added = FetchMore(true);
      const int dropped = static_cast<int>(before + static_cast<size_t>(added) - cache_.size());
      SetIndices(TopItem() - dropped, Focused() - dropped);
    }
  }
  ListViewer::HandleEvent(event);
}

}  // namespace moldar::views
