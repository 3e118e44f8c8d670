/*
 * Draws a window's border, title, number and icons, and turns presses on them into commands or
 * drags. Drawing first collects all lines in a grid, because the character of a cell depends on
 * every line that meets there; the rows are then built from the grid, with text and icons laid
 * over the lines. The mouse code tests the same columns and minimum widths for the icons as the
 * drawing does, so a change to one must be made in both.
 */
#include "platform/ui/frame.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/program.h"
#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace moldar::ui {

namespace {

// Line directions of a cell, each with a style: 0 none, 1 single, 2 double.
struct Lines {
  uint8_t up = 0, down = 0, left = 0, right = 0;
};

// The box-drawing character for a cell's lines. Each axis takes the
// heavier of its two styles.
char32_t BoxChar(const Lines& l) {
  // One bit per direction makes the table index: a top-left corner has down and right, 4 + 1 = 5,
  // which is '┌' in the single table.
  int dirs = (l.up ? 8 : 0) | (l.down ? 4 : 0) | (l.left ? 2 : 0) | (l.right ? 1 : 0);
  if (dirs == 0) return U' ';
  // A single line meeting a double vertical edge from the right has up = down = 2 and right = 1,
  // so only vd is set and sd[13] gives '╟'.
  bool hd = std::max(l.left, l.right) == 2;
  bool vd = std::max(l.up, l.down) == 2;
  // Indexed by dirs: up down left right.
  //                          0     1     2     3     4     5     6     7     8     9     10    11    12    13    14 15
  static const char32_t ss[16] = {U' ', U'─', U'─', U'─', U'│', U'┌', U'┐', U'┬',
                                  U'│', U'└', U'┘', U'┴', U'│', U'├', U'┤', U'┼'};
  static const char32_t dd[16] = {U' ', U'═', U'═', U'═', U'║', U'╔', U'╗', U'╦',
                                  U'║', U'╚', U'╝', U'╩', U'║', U'╠', U'╣', U'╬'};
  // ds is double across and single down; sd below is the reverse.
  static const char32_t ds[16] = {U' ', U'═', U'═', U'═', U'│', U'╒', U'╕', U'╤',
                                  U'│', U'╘', U'╛', U'╧', U'│', U'╞', U'╡', U'╪'};
  static const char32_t sd[16] = {U' ', U'─', U'─', U'─', U'║', U'╓', U'╖', U'╥',
                                  U'║', U'╙', U'╜', U'╨', U'║', U'╟', U'╢', U'╫'};
  if (hd && vd) return dd[dirs];
  if (hd) return ds[dirs];
  if (vd) return sd[dirs];
  return ss[dirs];
}

class LineGrid {
 public:
  LineGrid(int w, int h) : w_(w), h_(h), cells_(static_cast<size_t>(w > 0 ? w : 0) * (h > 0 ? h : 0)) {}
  void HLine(int y, int x0, int x1, uint8_t style) {
    for (int x = x0; x <= x1; ++x) {
      if (Lines* c = At(x, y)) {
        // End cells get only the direction that points into the line, so two lines meeting at
        // their ends form a corner and not a cross. Taking the maximum keeps a double line double
        // when a single one is laid over it, whatever the order.
        if (x > x0) c->left = std::max(c->left, style);
        if (x < x1) c->right = std::max(c->right, style);
      }
    }
  }
  void VLine(int x, int y0, int y1, uint8_t style) {
    for (int y = y0; y <= y1; ++y) {
      if (Lines* c = At(x, y)) {
        if (y > y0) c->up = std::max(c->up, style);
        if (y < y1) c->down = std::max(c->down, style);
      }
    }
  }
  void Box(const Rect& r, uint8_t style) {  // lines on the cells of r's edge
    HLine(r.a.y, r.a.x, r.b.x - 1, style);
    HLine(r.b.y - 1, r.a.x, r.b.x - 1, style);
    VLine(r.a.x, r.a.y, r.b.y - 1, style);
    VLine(r.b.x - 1, r.a.y, r.b.y - 1, style);
  }
  // The cast is there because At is not const; the cell is only read. Positions off the grid give
  // a blank.
  char32_t Char(int x, int y) const {
    const Lines* c = const_cast<LineGrid*>(this)->At(x, y);
    return c ? BoxChar(*c) : U' ';
  }

 private:
  // Returns null outside the grid, which lets lines run past the edges and be clipped cell by
  // cell.
  Lines* At(int x, int y) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return nullptr;
    return &cells_[static_cast<size_t>(y) * w_ + x];
  }
  int w_, h_;
  std::vector<Lines> cells_;
};

}  // namespace

Frame::Frame(const Rect& bounds) : View(bounds) {
  grow_mode = GrowFlag::kHiX | GrowFlag::kHiY;
  event_mask |= EventKind::kBroadcast;
}

// Null when there is no owner or it is not a Window. Draw then leaves out title, number and icons,
// and HandleEvent takes no action on the mouse.
Window* Frame::OwnerWindow() const { return dynamic_cast<Window*>(Owner()); }

std::string_view Frame::GetPalette() const {
  static const Palette p = MakePalette({1, 1, 2, 2, 3});
  return p;
}

void Frame::SetState(StateFlags state, bool enable) {
  // The old state is taken before the base call so that the redraw happens only on a real change,
  // and only when the call concerns the two flags that choose the colours and line style.
  auto old = State();
  View::SetState(state, enable);
  if ((state & (StateFlag::kActive | StateFlag::kDragging)) && old != State()) DrawView();
}

void Frame::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  Window* win = OwnerWindow();
  bool active = State().Has(StateFlag::kActive);
  bool dragging = State().Has(StateFlag::kDragging);
  uint8_t frame_attr, title_attr;
  uint8_t style;
  if (dragging) {
    frame_attr = title_attr = MapColor(5);
    style = 1;
  } else if (!active) {
    frame_attr = MapColor(1);
    title_attr = MapColor(2);
    style = 1;
  } else {
    frame_attr = MapColor(3);
    title_attr = MapColor(4);
    style = 2;
  }
  uint8_t icon_attr = MapColor(5);

  LineGrid grid(w, h);
  grid.Box(Rect(0, 0, w, h), style);
  if (Group* owner = Owner()) {
    for (View* v : owner->Children()) {
      if (v == this || !(v->options & OptionFlag::kFramed) || !(v->State() & StateFlag::kVisible)) continue;
      Rect r = v->GetBounds();
      // The line goes round the sibling, one cell outside its bounds. Where that cell lies on the
      // window's edge, the grid merges both into a junction.
      r.Grow(1, 1);
      grid.Box(r, 1);
    }
  }

  WindowFlags flags = win ? win->flags : WindowFlags{};
  // A passive or dragged frame shows no icons, but the title keeps their room clear, so it does
  // not jump when the window becomes active.
  bool icons = active && !dragging;
  for (int y = 0; y < h; ++y) {
    DrawBuffer b(w);
    for (int x = 0; x < w; ++x) b[x] = {grid.Char(x, y), frame_attr};
    if (y == 0 && win) {
      // Title, centred where it fits, otherwise moved towards the icon side
      // with less to keep clear; cut only past the room between the two.
      int left = (flags & WindowFlag::kClose) ? 5 : 1;
      int right = (flags & WindowFlag::kZoom) ? 5 : 1;
      // Makes room for the digits and one column of line beside them.
      if (win->Number() != kNoWindowNumber && win->Number() > 0)
        right += static_cast<int>(std::to_string(win->Number()).size()) + 1;
      std::u32string title = DecodeUtf8(win->Title());
      // Counts the title's own cells, leaving out the blank on each side. With w = 40 and both
      // icons, left and right are 5 and room is 34 - 6 = 28.
      int room = (w - right - 1) - (left + 1);
      if (room > 0 && !title.empty()) {
        int len = std::min(static_cast<int>(title.size()), room);
        // In that 40-column case a title of 10 starts at 15, its centred place, while one of 28 is
        // forced to 6. Since len never exceeds room, the lower bound cannot pass the upper one.
        int x = std::clamp((w - len) / 2, left + 1, w - right - 1 - len);
        b.MoveChar(x - 1, U' ', title_attr, 1);
        for (int i = 0; i < len; ++i) b[x + i] = {title[i], title_attr};
        b.MoveChar(x + len, U' ', title_attr, 1);
      }
      if (win->Number() != kNoWindowNumber && win->Number() > 0) {
        std::string digits = std::to_string(win->Number());
        // The column of the last digit. With a zoom icon, which starts at w - 5, this leaves one
        // column of line between them.
        int end = (flags & WindowFlag::kZoom) ? w - 7 : w - 3;
        int x = end - static_cast<int>(digits.size()) + 1;
        if (x > 0) b.MoveUtf8(x, digits, frame_attr);
      }
      if (icons && (flags & WindowFlag::kClose) && w >= 6) {
        b.MoveUtf8(2, "[", frame_attr);
        b.MoveChar(3, U'■', icon_attr, 1);
        b.MoveUtf8(4, "]", frame_attr);
      }
      // At the minimum width of 12 the zoom icon takes columns 7 to 9, clear of the close icon in
      // 2 to 4.
      if (icons && (flags & WindowFlag::kZoom) && w >= 12) {
        b.MoveUtf8(w - 5, "[", frame_attr);
        b.MoveChar(w - 4, win->Zoomed() ? U'↕' : U'↑', icon_attr, 1);
        b.MoveUtf8(w - 3, "]", frame_attr);
      }
    }
    if (y == h - 1 && h > 1 && icons && win && (flags & WindowFlag::kGrow) && w >= 4) {
      b.MoveChar(w - 2, U'─', icon_attr, 1);
      b.MoveChar(w - 1, U'┘', icon_attr, 1);
    }
    WriteLine(0, y, w, 1, b);
  }
}

// Moves are swallowed until MouseEvent returns false, and event is then whatever ended the loop.
// Leaving the icon and coming back still counts, as only the release position is tested. A release
// does not count once input has closed.
bool Frame::TrackIcon(Event& event, int x0, int x1) {
  auto on_icon = [&](const Event& e) {
    Point m = MakeLocal(e.mouse.where);
    return m.y == 0 && m.x >= x0 && m.x <= x1;
  };
  while (MouseEvent(event, EventKind::kMouseMove)) {
  }
  return event.what == EventKind::kMouseUp && on_icon(event) &&
         !(Program::Current() && Program::Current()->InputClosed());
}

void Frame::HandleEvent(Event& event) {
  View::HandleEvent(event);
  Window* win = OwnerWindow();
  if (!win) return;
  if (event.what == EventKind::kMouseDown) {
    Point m = MakeLocal(event.mouse.where);
    int w = Size().x, h = Size().y;
    bool active = State().Has(StateFlag::kActive);
    if (m.y == 0) {
      if (active && (win->flags & WindowFlag::kClose) && m.x >= 2 && m.x <= 4 && w >= 6) {
        // The command is queued with the window as its info, not carried out here. TrackIcon has
        // overwritten event by now, so ClearEvent consumes the event that ended the tracking.
        if (TrackIcon(event, 2, 4)) PutEvent(Event::Command(cmClose, win));
        ClearEvent(event);
        return;
      }
      if (active && (win->flags & WindowFlag::kZoom) && m.x >= w - 5 && m.x <= w - 3 && w >= 12) {
        if (TrackIcon(event, w - 5, w - 3)) PutEvent(Event::Command(cmZoom, win));
        ClearEvent(event);
        return;
      }
      // Tested after the icons, so a double click on an active icon works as a press on that icon,
      // and before the move, which would otherwise take it as the start of a drag.
      if (event.mouse.double_click && (win->flags & WindowFlag::kZoom)) {
        PutEvent(Event::Command(cmZoom, win));
        ClearEvent(event);
        return;
      }
      // The owner is required because its extent is passed as the limits of the drag.
      if ((win->flags & WindowFlag::kMove) && win->Owner()) {
        Point min, max;
        win->SizeLimits(min, max);
        win->DragView(event, win->drag_mode | DragFlag::kMove, win->Owner()->GetExtent(), min, max);
        ClearEvent(event);
      }
    } else if (active && m.y == h - 1 && m.x >= w - 2 && (win->flags & WindowFlag::kGrow) && win->Owner()) {
      Point min, max;
      win->SizeLimits(min, max);
      win->DragView(event, win->drag_mode | DragFlag::kGrow, win->Owner()->GetExtent(), min, max);
      ClearEvent(event);
    }
  }
}

}  // namespace moldar::ui
