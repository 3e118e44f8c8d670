/*
 * Drops the visible flag from requests that clear it; the destructor calls the base SetState
 * directly, since the override would refuse.
 */
#include "views/pinned_scroll_bar.h"

namespace moldar::views {

PinnedScrollBar::~PinnedScrollBar() { ui::ScrollBar::SetState(ui::StateFlag::kVisible, false); }

void PinnedScrollBar::SetState(ui::StateFlags state, bool enable) {
  if (!enable) state &= ~ui::StateFlag::kVisible;
  if (state) ui::ScrollBar::SetState(state, enable);
}

}  // namespace moldar::views
