// The indicators of the menu-bar row, the clock and the free-memory figure,
// and the small window shown while a transaction is active.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sys/clock.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace moldar::app {

// The 12-hour clock text: "09:05a", "01:30p"; hour 0 and hour 12 both read
// 12 with "a", hours 13..23 less 12 with "p".
std::string ClockText(int hour, int minute);

// The clock at the right end of the menu-bar row, six columns wide. It
// renews its text when the second has moved on by at least Refresh.
class ClockView : public ui::View {
 public:
  using TimeSource = std::function<sys::TimeOfDay()>;

  explicit ClockView(const ui::Rect& bounds, TimeSource source = sys::LocalTimeOfDay);

  // Reads the time of day; renews the text and redraws when the second moved.
  void Update();
  void Draw() override;

  const std::string& TimeText() const { return time_text_; }

  uint8_t Refresh = 1;
  // year, month, day, hour, minute, second; only the last three are stored.
  std::array<uint16_t, 6> LastTime{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

 private:
  TimeSource source_;
  std::string time_text_;
};

// The free-memory figure left of the clock: the bytes the system can still
// give, right-aligned in one column less than the view, with a K/M/G/T
// suffix when the digits do not fit (sys::FormatMemoryFigure).
class HeapView : public ui::View {
 public:
  // Stores the figure in `bytes`; false when it cannot be read (0 is shown).
  using MemorySource = std::function<bool(uint64_t& bytes)>;

  explicit HeapView(const ui::Rect& bounds, MemorySource source = nullptr);

  // Redraws when the figure differs from the one last drawn.
  void Update();
  void Draw() override;

  // The figure last drawn, in bytes.
  uint64_t OldMem = 0;

 private:
  uint64_t Read() const;
  MemorySource source_;
};

// "TRANSACTIONS ON", a 20 x 3 window that can be moved but not closed,
// zoomed or resized; CloseAllWindows leaves it in place. It is not
// selectable, so showing it leaves the focus where it was.
class TransactionIndicator : public ui::Window {
 public:
  static constexpr int kWidth = 20;
  static constexpr int kHeight = 3;

  explicit TransactionIndicator(const ui::Rect& bounds);

  void Draw() override;
  void SizeLimits(ui::Point& min, ui::Point& max) const override;
};

}  // namespace moldar::app
