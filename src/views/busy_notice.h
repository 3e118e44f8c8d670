// The busy notice: a small window reading "Working..." that the desktop
// holds, hidden, from its creation. Long reads show it in front of
// everything while they run and hide it again.
#pragma once

#include "platform/ui/window.h"

namespace moldar::ui {
class Desktop;
}

namespace moldar::views {

class BusyNoticeWindow : public ui::Window {
 public:
  static constexpr int kWidth = 12;
  static constexpr int kHeight = 3;

  // At the owner's top-left corner, hidden, untitled; it can only be moved
  // and never takes the focus.
  BusyNoticeWindow();
};

// Creates the notice and inserts it into `desktop` (once: a second call
// returns the one already there).
BusyNoticeWindow* InsertBusyNotice(ui::Desktop& desktop);
// The desktop's busy notice, or nullptr (also for a null desktop).
BusyNoticeWindow* FindBusyNotice(const ui::Desktop* desktop);

// Shows the running program's busy notice in front and puts the screen
// out at once; hides it again when it goes. Does nothing where there is no
// program or no notice.
class BusyNoticeScope {
 public:
  BusyNoticeScope();
  ~BusyNoticeScope();
  BusyNoticeScope(const BusyNoticeScope&) = delete;
  BusyNoticeScope& operator=(const BusyNoticeScope&) = delete;

 private:
  BusyNoticeWindow* notice_ = nullptr;
};

}  // namespace moldar::views
