// Window: a framed group on the desktop with a title, an optional number
// (Alt-1..Alt-9 select it), and the window flags that say what the user may
// do with it. Windows are OptionFlag::kSelectable | OptionFlag::kTopSelect, drawn with a shadow,
// and follow the desktop (GrowFlag::kAll | GrowFlag::kRelative): a window
// keeps the bounds it was given (its home) whatever the desktop's size does;
// only while the desktop is too small for them is it moved in and cut down
// (never below its smallest size), and it is back at its home once the
// desktop is large enough again. A zoomed window keeps filling the desktop.
// Whatever places the window (the mouse, the keyboard, tile, cascade, the
// program) gives it a new home.
//
// Commands a window answers (when its flags allow; info nullptr or the
// window itself): cmClose closes it (Close: Valid(cmClose), then Destroy;
// a modal window turns it into cmCancel), cmZoom zooms/unzooms, cmResize
// starts the keyboard move/resize mode. Tab and Shift+Tab move the focus
// between its views. While a window is selected it enables cmNext, cmPrev
// and the close/zoom/resize commands its flags allow.
#pragma once

#include <string>

#include "platform/ui/group.h"

namespace moldar::ui {

class Frame;
class ScrollBar;

// Window flags.
enum class WindowFlag : uint8_t {
  kMove = 0x01,
  kGrow = 0x02,
  kClose = 0x04,
  kZoom = 0x08,
};
constexpr bool EnableFlagSet(WindowFlag) { return true; }
using WindowFlags = FlagSet<WindowFlag>;

constexpr int kNoWindowNumber = 0;
// The smallest size a window can be given by default.
constexpr Point kMinWindowSize{16, 6};

// Options of StandardScrollBar.
enum class ScrollBarOption : uint8_t {
  kHorizontal = 0x00,
  kVertical = 0x01,
  kHandleKeyboard = 0x02,  // the bar takes the arrow keys (OptionFlag::kPostProcess)
};
constexpr bool EnableFlagSet(ScrollBarOption) { return true; }
using ScrollBarOptions = FlagSet<ScrollBarOption>;

class Window : public Group {
 public:
  // title is UTF-8 (CP437 texts: convert with text::Cp437ToUtf8).
  Window(const Rect& bounds, std::string title, int number = kNoWindowNumber);

  WindowFlags flags = WindowFlag::kMove | WindowFlag::kGrow | WindowFlag::kClose | WindowFlag::kZoom;
  WindowPalette palette = WindowPalette::kBlue;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);
  int Number() const { return number_; }
  void SetNumber(int number);
  Frame* GetFrame() const { return frame_; }
  // The bounds before the last zoom (what Zoom returns to).
  Rect ZoomRect() const { return zoom_rect_; }
  bool Zoomed() const;

  // Closes the window when Valid(cmClose) agrees.
  virtual void Close();
  // Toggles between the largest size SizeLimits allows, at the owner's
  // top-left, and the bounds it had before.
  virtual void Zoom();
  // A scroll bar in the standard place (right frame column, or bottom frame
  // row), inserted into the window.
  ScrollBar* StandardScrollBar(ScrollBarOptions options);

  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  void SizeLimits(Point& min, Point& max) const override;
  void CalcBounds(Rect& bounds, Point delta) const override;
  std::string_view GetPalette() const override;
  // The bounds the window goes back to when the desktop is large enough.
  Rect Home() const { return following_ && GetBounds() == followed_ ? home_ : GetBounds(); }

 private:
  void EnableWindowCommands(bool enable);

  std::string title_;
  int number_;
  Frame* frame_ = nullptr;
  Rect zoom_rect_;
  // Set while following the desktop: the home, and the bounds last given
  // by following (any other bounds were given on purpose: a new home).
  mutable Rect home_;
  mutable Rect followed_;
  mutable bool following_ = false;
};

}  // namespace moldar::ui
