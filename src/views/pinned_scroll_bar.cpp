#include "views/pinned_scroll_bar.h"

namespace moldar::views {

PinnedScrollBar::~PinnedScrollBar() { ui::ScrollBar::SetState(ui::sfVisible, false); }

void PinnedScrollBar::SetState(uint16_t state, bool enable) {
  if (!enable) state &= static_cast<uint16_t>(~ui::sfVisible);
  if (state != 0) ui::ScrollBar::SetState(state, enable);
}

}  // namespace moldar::views
