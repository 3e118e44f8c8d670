// The popup list of a history button: a framed window holding a list of
// the texts of one history id, newest first, with a vertical scroll bar.
// Enter, Space or a double click picks the focused entry (the run ends with
// cmOK); Esc, the close icon or a click outside ends it with cmCancel.
//
// Window palette (8 entries, into a dialog's): frame 19, 19, icons 21,
// scroll bar 24, 25, list 19, focused entry 20.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/list_viewer.h"
#include "platform/ui/window.h"

namespace moldar::ui {

class HistoryStore;

// The list of a history popup.
class HistoryViewer : public ListViewer {
 public:
  HistoryViewer(const Rect& bounds, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar, std::vector<std::string> entries);

  const std::vector<std::string>& Entries() const { return entries_; }
  std::string GetText(int item, int max_len) override;
  void SelectItem(int item) override;  // ends the popup with cmOK
  void HandleEvent(Event& event) override;
  std::string_view GetPalette() const override;

 private:
  std::vector<std::string> entries_;
};

class HistoryWindow : public Window {
 public:
  // The entries of history id in store, newest first.
  HistoryWindow(const Rect& bounds, const HistoryStore& store, uint8_t history_id);

  HistoryViewer* Viewer() const { return viewer_; }
  // The focused entry, or empty when there is none.
  std::string Selection() const;

  // cmOK and cmCancel end the run; a click outside the window cancels it.
  void HandleEvent(Event& event) override;
  std::string_view GetPalette() const override;

 private:
  HistoryViewer* viewer_ = nullptr;
};

// The entries of one history id, newest first.
std::vector<std::string> HistoryEntries(const HistoryStore& store, uint8_t history_id);

}  // namespace moldar::ui
