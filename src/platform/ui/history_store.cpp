/*
 * Keeps typed texts of all ids in one queue, oldest first, within a shared byte budget. Add moves
 * a repeated text to the newest end, and used_ must change with every insertion and removal.
 */
#include "platform/ui/history_store.h"

#include <algorithm>

namespace moldar::ui {

void HistoryStore::SetCapacity(size_t bytes) {
  capacity_ = bytes;
  Clear();
}

void HistoryStore::Clear() {
  items_.clear();
  used_ = 0;
}

void HistoryStore::Add(uint8_t id, std::string_view text) {
  if (text.empty()) return;
  if (text.size() > 255) {
    // Cut at 255 bytes, never inside a UTF-8 character.
    size_t n = 255;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text = text.substr(0, n);
  }
  size_t cost = text.size() + kEntryOverhead;
  // Tested before anything is removed, so a text that can never fit leaves the store as it was.
  if (cost > capacity_) return;
  auto same =
      std::find_if(items_.begin(), items_.end(), [&](const Item& it) { return it.id == id && it.text == text; });
  if (same != items_.end()) {
    used_ -= same->text.size() + kEntryOverhead;
    items_.erase(same);
  }
  // With 2040 of 2048 bytes used, a 10-byte text costs 12, so the oldest entry goes, whatever its
  // id.
  while (used_ + cost > capacity_ && !items_.empty()) {
    used_ -= items_.front().text.size() + kEntryOverhead;
    items_.pop_front();
  }
  items_.push_back({id, std::string(text)});
  used_ += cost;
}

size_t HistoryStore::Count(uint8_t id) const {
  return static_cast<size_t>(std::count_if(items_.begin(), items_.end(), [&](const Item& it) { return it.id == id; }));
}

std::string HistoryStore::Entry(uint8_t id, size_t index) const {
  for (const Item& it : items_) {
    if (it.id != id) continue;
    if (index == 0) return it.text;
    --index;
  }
  return {};
}

HistoryStore& GlobalHistory() {
  static HistoryStore store;
  return store;
}

}  // namespace moldar::ui
