/*
 * Supplies a cached record list with rows read from the open file. The base class first calls
 * PositionAt to make a record current, then FetchRecord to build a row from it or from the record
 * a step away. File status, position and data buffer are shared by these calls, so a row must be
 * formatted before the next read replaces the bytes it comes from. SelectItem goes the other way,
 * from a cached row back to its record.
 */
#include "views/key_browser_list.h"

#include <span>

#include "platform/text/cp437.h"
#include "record/keyed_file.h"
#include "record_manager.h"
#include "views/field_format.h"

namespace moldar::views {

using namespace moldar::ui;

namespace {

const record::ErrorStatusSet& EndOfFile() {
  static const record::ErrorStatusSet set{RM_STATUS_END_OF_FILE};
  return set;
}

// A cached record deleted since it was read can no longer be positioned
// on; the list then goes on from its neighbour, so the failure is no error
// to show.
const record::ErrorStatusSet& RecordGone() {
  static const record::ErrorStatusSet set{RM_STATUS_INVALID_RECORD_ADDRESS};
  return set;
}

}  // namespace

std::string FormatKeyRow(const record::KeyedFile& file) {
  std::string line;
  // Without a buffer the span is empty, so each segment's offset lies at or past its end.
  const std::span<const uint8_t> data(file.DataBuffer(), file.DataBuffer() != nullptr ? file.DataBufferSize() : 0);
  for (const record::KeySegmentEntry& segment : file.KeySegments()) {
    // Positions are 1-based; a position 0 lies outside the record.
    const size_t offset = segment.position > 0 ? segment.position - 1u : data.size();
    line += FormatKeyField(KeyFieldType(segment.flags, segment.type), data, offset, segment.length);
    line += ' ';
    if (line.size() >= static_cast<size_t>(RecordListViewer::kMaxLineWidth)) break;
  }
  // The last field can overshoot the limit: 250 characters plus a 10-character field and its space
  // make 261, cut here to 255. CP437 has one byte per character, so the cut splits none.
  if (line.size() > static_cast<size_t>(RecordListViewer::kMaxLineWidth)) line.resize(RecordListViewer::kMaxLineWidth);
  return line;
}

KeyBrowserList::KeyBrowserList(const Rect& bounds, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar,
                               record::KeyedFile& file)
    : RecordListViewer(bounds, h_scroll_bar, v_scroll_bar), file_(file) {}

std::string_view KeyBrowserList::GetPalette() const {
  static const Palette palette = MakePalette({6, 6, 7, 7, 7});
  return palette;
}

std::string KeyBrowserList::GetText(int item, int max_len) {
  if (item < 0 || static_cast<size_t>(item) >= Cache().size() || max_len <= 0) return {};
  const std::string& text = Cache()[static_cast<size_t>(item)].text;
  // The cut comes before the conversion: max_len then counts characters, and no UTF-8 sequence is
  // split.
  return text::Cp437ToUtf8(std::string_view(text).substr(0, static_cast<size_t>(max_len)));
}

void KeyBrowserList::SelectItem(int item) {
  if (item < 0 || static_cast<size_t>(item) >= Cache().size()) return;
  // Read before the base call, so the buffers already hold this record when the selection is
  // passed on.
  file_.GetDirect(Cache()[static_cast<size_t>(item)].position, RM_LOCK_NONE);
  RecordListViewer::SelectItem(item);
}

bool KeyBrowserList::PositionAt(PositionKind kind) {
  switch (kind) {
    case PositionKind::kFirstCached:
    case PositionKind::kLastCached:
      // FetchMore asks for a cached end only while the cache holds something.
      if (!Cache().empty()) {
        const RecordListItem& item = kind == PositionKind::kFirstCached ? Cache().front() : Cache().back();
        // Lifted for this one read only. The status still makes PositionAt return false, which is
        // how FetchMore learns to drop the record and try its neighbour.
        file_.RemoveErrorStatuses(RecordGone());
        file_.GetDirect(item.position, RM_LOCK_NONE);
        file_.AddErrorStatuses(RecordGone());
      }
      break;
    case PositionKind::kFirstRecord:
      file_.GetRecord(RM_OP_GET_FIRST, RM_LOCK_NONE);
      break;
    case PositionKind::kLastRecord:
      file_.GetRecord(RM_OP_GET_LAST, RM_LOCK_NONE);
      break;
  }
  return file_.Status() == 0;
}

std::optional<RecordListItem> KeyBrowserList::FetchRecord(FetchKind kind) {
  // Reload ignores the result of PositionAt, so this test is what ends the load when the first
  // read failed.
  if (file_.Status() != 0) return std::nullopt;
  file_.RemoveErrorStatuses(EndOfFile());
  // kCurrent reads nothing: the row comes from the record PositionAt has just read, which a step
  // here would skip.
  if (kind == FetchKind::kNext)
    file_.GetRecord(RM_OP_GET_NEXT, RM_LOCK_NONE);
  else if (kind == FetchKind::kPrevious)
    file_.GetRecord(RM_OP_GET_PREVIOUS, RM_LOCK_NONE);
  file_.AddErrorStatuses(EndOfFile());
  if (file_.Status() != 0) return std::nullopt;
  RecordListItem item;
  item.position = file_.GetPosition();
  item.text = FormatRow();
  return item;
}

std::string KeyBrowserList::FormatRow() { return FormatKeyRow(file_); }

}  // namespace moldar::views
