// PinnedScrollBar: a vertical scroll bar that stays visible. Two panes of a
// buffer window share it, and each pane would hide its scroll bar when it
// loses the focus; this bar ignores every request to hide it.
#pragma once

#include "platform/ui/scroll_bar.h"

namespace moldar::views {

class PinnedScrollBar : public ui::ScrollBar {
 public:
  explicit PinnedScrollBar(const ui::Rect& bounds) : ui::ScrollBar(bounds) {}
  // Hides itself (past its own refusal) before it goes.
  ~PinnedScrollBar() override;

  // Passes every change on, except that it never becomes invisible.
  void SetState(ui::StateFlags state, bool enable) override;
};

}  // namespace moldar::views
