/*
 * Offers the stored texts of one history id as a modal popup list. The window copies them out of
 * the store when it is built, so later changes to the store do not reach an open list. Enter,
 * Space and a double click end the run from inside the list, while the window handles outside
 * clicks and closing commands. Selection() then reads the picked text through the list's focused
 * index.
 */
#include "platform/ui/history_window.h"

#include <algorithm>

#include "platform/ui/history_store.h"
#include "platform/ui/keys.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/text.h"

namespace moldar::ui {

// Walks the store's indices downwards: three entries are read as 2, 1, 0. Testing before the
// decrement lets the unsigned index stop at zero and skips the loop for an empty history.
std::vector<std::string> HistoryEntries(const HistoryStore& store, uint8_t history_id) {
  std::vector<std::string> entries;
  size_t n = store.Count(history_id);
  entries.reserve(n);
  for (size_t i = n; i-- > 0;) entries.push_back(store.Entry(history_id, i));
  return entries;
}

// --- HistoryViewer ------------------------------------------------------------

HistoryViewer::HistoryViewer(const Rect& bounds, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar,
                             std::vector<std::string> entries)
    : ListViewer(bounds, 1, h_scroll_bar, v_scroll_bar), entries_(std::move(entries)) {
  SetRange(static_cast<int>(entries_.size()));
  // FocusItem does no range check of its own, so an empty list must not reach it.
  if (!entries_.empty()) FocusItem(0);
}

std::string_view HistoryViewer::GetPalette() const {
  // Into the history window's entries: list 6, focused 7.
  static const Palette p = MakePalette({6, 6, 7, 6, 6});
  return p;
}

std::string HistoryViewer::GetText(int item, int max_len) {
  // An index outside the list gives an empty text. max_len counts characters, not bytes, and a
  // negative value means no limit.
  if (item < 0 || item >= static_cast<int>(entries_.size())) return {};
  std::u32string text = DecodeUtf8(entries_[item]);
  if (max_len >= 0 && static_cast<int>(text.size()) > max_len) text.resize(static_cast<size_t>(max_len));
  return EncodeUtf8(text);
}

void HistoryViewer::SelectItem(int) { EndModal(cmOK); }

void HistoryViewer::HandleEvent(Event& event) {
  if (event.what == EventKind::kKeyDown) {
    if (event.key.code == kKeyEnter) {
      // With nothing to pick, Enter counts as a cancel.
      if (Range() > 0)
        EndModal(cmOK);
      else
        EndModal(cmCancel);
      ClearEvent(event);
      return;
    }
    if (event.key.code == kKeyEsc) {
      EndModal(cmCancel);
      ClearEvent(event);
      return;
    }
  }
  // Space and double clicks are handled in the base class, which calls back into SelectItem.
  ListViewer::HandleEvent(event);
}

// --- HistoryWindow --------------------------------------------------------------

HistoryWindow::HistoryWindow(const Rect& bounds, const HistoryStore& store, uint8_t history_id)
    : Window(bounds, std::string(), kNoWindowNumber) {
  flags = WindowFlag::kClose;
  grow_mode = {};
  ScrollBar* bar = StandardScrollBar(ScrollBarOption::kVertical);
  Rect r = GetExtent().Grown(-1, -1);
  viewer_ = Make<HistoryViewer>(r, nullptr, bar, HistoryEntries(store, history_id));
  viewer_->Select();
}

std::string HistoryWindow::Selection() const {
  // The focused index is 0 even for an empty list, so the range has to be checked before indexing.
  if (!viewer_ || viewer_->Range() == 0) return {};
  return viewer_->Entries()[static_cast<size_t>(viewer_->Focused())];
}

void HistoryWindow::HandleEvent(Event& event) {
  if (event.what == EventKind::kMouseDown && !MouseInView(event.mouse.where) && GetState(StateFlag::kModal)) {
    EndModal(cmCancel);
    ClearEvent(event);
    return;
  }
  Window::HandleEvent(event);
  if (event.what == EventKind::kCommand && (event.message.command == cmOK || event.message.command == cmCancel) &&
      GetState(StateFlag::kModal)) {
    EndModal(event.message.command);
    ClearEvent(event);
  }
}

std::string_view HistoryWindow::GetPalette() const {
  static const Palette p = MakePalette({19, 19, 21, 24, 25, 19, 20, 19});
  return p;
}

}  // namespace moldar::ui
