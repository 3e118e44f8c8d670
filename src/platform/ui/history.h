// History: the ▐↓▌ button beside an input line that offers the texts typed
// into lines of the same history id before (kept in GlobalHistory()).
//
// A click on the button, or Down while its input line has the focus, opens
// the popup list (history_window.h) over the line, the current text first
// recorded so that it heads the list; picking an entry puts it into the
// line with the whole text selected. The line's text is recorded when the
// focus moves from the line to another control of its dialog, on the
// broadcast cmRecordHistory, and when its dialog is about to close with any
// command but cancel (a cancelled dialog records nothing).
//
// Palette (2 entries, into a dialog's 22, 23): arrow, sides.
#pragma once

#include <cstdint>

#include "platform/ui/view.h"

namespace moldar::ui {

class InputLine;

class History : public View {
 public:
  History(const Rect& bounds, InputLine* link, uint8_t history_id);

  InputLine* Link() const { return link_; }
  uint8_t HistoryId() const { return history_id_; }

  // Adds the line's text (when not empty) to the store; never the text of
  // a masked line.
  void RecordHistory();
  // Runs the popup list; returns cmOK when an entry was picked, cmCancel
  // otherwise (also when the line cannot take the focus).
  uint16_t OpenList();
  // Where the popup goes, in the coordinates of host (the group that runs
  // it: the owner of the line's dialog, or the dialog itself).
  Rect ListBounds(const Group& host, int entries) const;

  void Draw() override;
  void HandleEvent(Event& event) override;
  bool Valid(uint16_t command) override;
  std::string_view GetPalette() const override;

 private:
  InputLine* link_;
  uint8_t history_id_;
};

}  // namespace moldar::ui
