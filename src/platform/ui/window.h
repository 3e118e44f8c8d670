// Window: a framed group on the desktop with a title, an optional number
// (Alt-1..Alt-9 select it), and the window flags that say what the user may
// do with it. Windows are ofSelectable | ofTopSelect, drawn with a shadow,
// and scale with the desktop (gfGrowAll | gfGrowRel).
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
enum WindowFlag : uint8_t {
  wfMove = 0x01,
  wfGrow = 0x02,
  wfClose = 0x04,
  wfZoom = 0x08,
};

constexpr int wnNoNumber = 0;
// The smallest size a window can be given by default.
constexpr Point kMinWindowSize{16, 6};

// Options of StandardScrollBar.
enum ScrollBarOption : uint16_t {
  sbHorizontal = 0x0000,
  sbVertical = 0x0001,
  sbHandleKeyboard = 0x0002,  // the bar takes the arrow keys (ofPostProcess)
};

class Window : public Group {
 public:
  // title is UTF-8 (CP437 texts: convert with term::Cp437ToUtf8).
  Window(const Rect& bounds, std::string title, int number = wnNoNumber);

  uint8_t flags = wfMove | wfGrow | wfClose | wfZoom;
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
  ScrollBar* StandardScrollBar(uint16_t options);

  void HandleEvent(Event& event) override;
  void SetState(uint16_t state, bool enable) override;
  void SizeLimits(Point& min, Point& max) const override;
  std::string_view GetPalette() const override;

 private:
  void EnableWindowCommands(bool enable);

  std::string title_;
  int number_;
  Frame* frame_ = nullptr;
  Rect zoom_rect_;
};

}  // namespace moldar::ui
