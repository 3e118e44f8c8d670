/*
 * Shows a scrollable list of items in one or more columns, filled downwards and then to the right.
 * Subclasses supply the texts through GetText and may replace SelectItem; this class tracks the
 * range, the focused item and the first item shown. Keys, wheel, mouse and the vertical bar move
 * the focus through FocusItemNum, which clamps and passes on to FocusItem. That scrolls the item
 * into view and updates the bar, with moving_bar_ keeping the bar's own notice from coming back as
 * a new move.
 */
#include "platform/ui/list_viewer.h"

#include <algorithm>

#include "platform/ui/group.h"
#include "platform/ui/keys.h"
#include "platform/ui/scroll_bar.h"
#include "platform/ui/text.h"

namespace moldar::ui {

ListViewer::ListViewer(const Rect& bounds, int num_cols, ScrollBar* h_scroll_bar, ScrollBar* v_scroll_bar)
    : View(bounds), h_scroll_bar_(h_scroll_bar), v_scroll_bar_(v_scroll_bar), num_cols_(std::max(1, num_cols)) {
  options |= OptionFlag::kFirstClick | OptionFlag::kSelectable;
  event_mask |= EventKind::kBroadcast | EventKind::kMouseWheel;
  if (v_scroll_bar_) {
    // A single column pages by one row less than its height, so one row stays in sight: height 10
    // gives a page of 9. Two columns of that height page by 20 and step by a whole column of 10.
    if (num_cols_ == 1)
      v_scroll_bar_->SetStep(std::max(1, Size().y - 1), 1);
    else
      v_scroll_bar_->SetStep(std::max(1, Size().y * num_cols_), std::max(1, Size().y));
  }
  if (h_scroll_bar_) h_scroll_bar_->SetStep(std::max(1, Size().x / num_cols_), 1);
}

std::string_view ListViewer::GetPalette() const {
  static const Palette p = MakePalette({26, 26, 27, 28, 29});
  return p;
}

std::string ListViewer::GetText(int, int) { return {}; }

void ListViewer::SelectItem(int) { Message(Owner(), EventKind::kBroadcast, cmListItemSelected, this); }

void ListViewer::UpdateScrollBars() {
  if (!v_scroll_bar_) return;
  // Changing the bar can broadcast cmScrollBarChanged, which HandleEvent would answer with another
  // focus move. Restoring the saved value instead of false keeps the guard up in nested calls.
  bool saved = moving_bar_;
  moving_bar_ = true;
  int pg = num_cols_ == 1 ? std::max(1, Size().y - 1) : std::max(1, Size().y * num_cols_);
  int ar = num_cols_ == 1 ? 1 : std::max(1, Size().y);
  v_scroll_bar_->SetParams(focused_, 0, std::max(0, range_ - 1), pg, ar);
  moving_bar_ = saved;
}

// Clamps the focus first, because the scroll position is then fitted around it. With 5 rows, top 8
// and focus 12, a range cut to 10 moves the focus to 9 and the top to 5, so items 5 to 9 fill the
// view.
void ListViewer::SetRange(int range) {
  range_ = std::max(0, range);
  if (focused_ >= range_) focused_ = range_ > 0 ? range_ - 1 : 0;
  int page = std::max(1, Size().y * num_cols_);
  if (top_item_ > focused_) top_item_ = focused_;
  if (top_item_ > 0 && top_item_ + page > range_) top_item_ = std::max(0, std::min(top_item_, range_ - page));
  if (focused_ >= top_item_ + page) top_item_ = focused_ - page + 1;
  UpdateScrollBars();
  DrawView();
}

void ListViewer::SetTopItem(int item) {
  top_item_ = std::max(0, item);
  DrawView();
}

// Neither index is checked against the range or the other, so the caller must pass a pair that
// belongs together.
void ListViewer::SetIndices(int top_item, int focused) {
  top_item_ = std::max(0, top_item);
  focused_ = std::max(0, focused);
  UpdateScrollBars();
  DrawView();
}

// Takes the index unchecked; callers that may be out of range go through FocusItemNum.
void ListViewer::FocusItem(int item) {
  focused_ = item;
  UpdateScrollBars();
  int rows = std::max(1, Size().y);
  if (item < top_item_) {
    top_item_ = num_cols_ == 1 ? item : item - item % rows;
  } else if (item >= top_item_ + rows * num_cols_) {
    // Several columns scroll by whole columns, so items keep their rows. With 5 rows and 2 columns
    // from item 0, focusing 12 gives 12 - 2 - 5 = 5, and the view shows 5 to 14.
    top_item_ = num_cols_ == 1 ? item - rows + 1 : item - item % rows - rows * (num_cols_ - 1);
  }
  top_item_ = std::max(0, top_item_);
  DrawView();
}

void ListViewer::FocusItemNum(int item) {
  if (item < 0) item = 0;
  if (item >= range_ && range_ > 0) item = range_ - 1;
  // In an empty list there is nothing to focus, so the call has no effect.
  if (range_ != 0) FocusItem(item);
}

void ListViewer::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  bool active = GetState(StateFlag::kSelected | StateFlag::kActive);
  uint8_t normal = active ? MapColor(1) : MapColor(2);
  uint8_t focused_color = MapColor(3);
  uint8_t selected_color = MapColor(4);
  uint8_t divider = MapColor(5);
  int indent = h_scroll_bar_ ? h_scroll_bar_->Value() : 0;
  int col_width = std::max(1, w / num_cols_);
  for (int i = 0; i < h; ++i) {
    DrawBuffer b(w);
    b.MoveChar(0, U' ', normal, w);
    for (int j = 0; j < num_cols_; ++j) {
      // With height 5 and top item 10, row 2 of the second column shows item 5 + 2 + 10 = 17.
      int item = j * h + i + top_item_;
      int x0 = j * col_width;
      bool last_col = j == num_cols_ - 1;
      // The last column takes the cells left over by the division: width 20 in 3 columns gives 6,
      // 6 and 8.
      int cw = last_col ? w - x0 : col_width;
      uint8_t color = normal;
      if (active && item == focused_ && range_ > 0) {
        color = focused_color;
        SetCursor(x0 + 1, i);
      } else if (item < range_ && IsSelected(item)) {
        color = selected_color;
      }
      b.MoveChar(x0, U' ', color, cw);
      // One cell stays blank before the text, and all but the last column give one more to the
      // divider.
      int text_width = cw - 1 - (last_col ? 0 : 1);
      if (item < range_) {
        if (text_width > 0) {
          // The hidden characters on the left are requested too, so that enough remain to fill the
          // column after the indent is cut off.
          std::u32string text = DecodeUtf8(GetText(item, text_width + indent));
          if (indent < static_cast<int>(text.size())) {
            std::u32string part = text.substr(indent, text_width);
            // Only the character is written, which leaves the colour set by the fill above.
            for (size_t k = 0; k < part.size(); ++k) b[x0 + 1 + static_cast<int>(k)].ch = part[k];
          }
        }
      } else if (i == 0 && j == 0 && range_ == 0) {
        b.MoveUtf8(x0 + 1, "<empty>", MapColor(1));
      }
      if (!last_col) b.MoveChar(x0 + cw - 1, U'│', divider, 1);
    }
    WriteLine(0, i, w, 1, b);
  }
}

// Reverses the layout used by Draw. The column is capped because the wider last column can divide
// to one too many: at width 20 with 3 columns, x = 19 gives 3, capped to 2. The result may lie
// past the range, so callers must check it.
int ListViewer::ItemAt(Point local) const {
  int col_width = std::max(1, Size().x / num_cols_);
  int col = std::min(std::max(0, local.x / col_width), num_cols_ - 1);
  return top_item_ + col * Size().y + local.y;
}

void ListViewer::HandleEvent(Event& event) {
  View::HandleEvent(event);
  switch (event.what) {
    case EventKind::kMouseDown: {
      // The tracking loop overwrites the event, so the flag has to be saved before it starts.
      bool double_click = event.mouse.double_click;
      int rows = std::max(1, Size().y);
      do {
        Point m = MakeLocal(event.mouse.where);
        if (GetExtent().Contains(m)) {
          int item = ItemAt(m);
          if (item < range_ && item != focused_) FocusItemNum(item);
        } else if (event.what == EventKind::kMouseAuto || event.what == EventKind::kMouseMove) {
          // Dragging above or below the list moves the focus by one item per event, which scrolls
          // the list along.
          if (m.y < 0)
            FocusItemNum(focused_ - 1);
          else if (m.y >= rows)
            FocusItemNum(focused_ + 1);
        }
      } while (MouseEvent(event, EventKind::kMouseMove | EventKind::kMouseAuto));
      if (double_click && focused_ < range_) SelectItem(focused_);
      ClearEvent(event);
      break;
    }
    case EventKind::kMouseWheel:
      // Each wheel step moves the focus three items, towards the start for positive values.
      FocusItemNum(focused_ - event.mouse.wheel * 3);
      ClearEvent(event);
      break;
    case EventKind::kKeyDown: {
      // The range check fails for an empty list, where Space then falls through to the key switch.
      if (event.key.CharCode() == ' ' && focused_ < range_) {
        SelectItem(focused_);
        ClearEvent(event);
        break;
      }
      int rows = std::max(1, Size().y);
      int item = focused_;
      switch (CtrlToArrow(event.key.code)) {
        case kKeyUp:
          item = focused_ - 1;
          break;
        case kKeyDown:
          item = focused_ + 1;
          break;
        case kKeyRight:
          // A single column has no use for Left and Right and returns without clearing them, so
          // other views can still act on them.
          if (num_cols_ > 1)
            item = focused_ + rows;
          else
            return;
          break;
        case kKeyLeft:
          if (num_cols_ > 1)
            item = focused_ - rows;
          else
            return;
          break;
        case kKeyPgDn:
          item = focused_ + rows * num_cols_;
          break;
        case kKeyPgUp:
          item = focused_ - rows * num_cols_;
          break;
        case kKeyHome:
          // Home and End stay within the page shown; Ctrl+PgUp and Ctrl+PgDn go to the ends of the
          // whole list.
          item = top_item_;
          break;
        case kKeyEnd:
          // May lie past the last item on a partly filled page; FocusItemNum brings it back into
          // range.
          item = top_item_ + rows * num_cols_ - 1;
          break;
        case kKeyCtrlPgDn:
          item = range_ - 1;
          break;
        case kKeyCtrlPgUp:
          item = 0;
          break;
        default:
          return;
      }
      FocusItemNum(item);
      ClearEvent(event);
      break;
    }
    case EventKind::kBroadcast: {
      void* info = event.message.info;
      // Without this check, a broadcast with no sender would compare equal to a scroll bar pointer
      // that is null.
      if (!info) break;
      if (event.message.command == cmScrollBarClicked && (options & OptionFlag::kSelectable) &&
          (info == h_scroll_bar_ || info == v_scroll_bar_)) {
        Focus();
      } else if (event.message.command == cmScrollBarChanged) {
        if (info == v_scroll_bar_ && !moving_bar_)
          FocusItemNum(v_scroll_bar_->Value());
        else if (info == h_scroll_bar_)
          DrawView();
      }
      break;
    }
    default:
      break;
  }
}

void ListViewer::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  // The bars are separate views, so they have to be shown and hidden along with the list: they
  // appear only while it is both active and visible.
  if ((state & (StateFlag::kSelected | StateFlag::kActive | StateFlag::kVisible)) && old != State()) {
    for (ScrollBar* bar : {h_scroll_bar_, v_scroll_bar_}) {
      if (!bar) continue;
      if (GetState(StateFlag::kActive) && GetState(StateFlag::kVisible))
        bar->Show();
      else
        bar->Hide();
    }
    DrawView();
  }
}

void ListViewer::ChangeBounds(const Rect& bounds) {
  // The new size must be in place first, as both bars' page steps are worked out from it.
  SetBounds(bounds);
  if (h_scroll_bar_) h_scroll_bar_->SetStep(std::max(1, Size().x / num_cols_), h_scroll_bar_->ArrowStep());
  UpdateScrollBars();
  DrawView();
}

}  // namespace moldar::ui
