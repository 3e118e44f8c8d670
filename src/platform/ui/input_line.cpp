/*
 * Edits one line of text kept as UTF-32, so that positions are plain character indices, while the
 * size limit is counted in UTF-8 bytes. Events reach HandleKey or HandleMouse, which change the
 * text, cursor and selection through small helpers. Those helpers, InsertText and DeleteSelection
 * among them, do not redraw; Changed() must follow them to scroll the cursor into sight and draw.
 * The anchor is the fixed end of a selection and has to be kept in step with each cursor change.
 */
#include "platform/ui/input_line.h"

#include <algorithm>
#include <cstring>

#include "platform/text/cp437.h"
#include "platform/ui/keys.h"
#include "platform/ui/text.h"

namespace moldar::ui {

namespace {
constexpr uint16_t kKeyCtrlY = 0x1519;
constexpr char32_t kLeftArrow = U'◄';
constexpr char32_t kRightArrow = U'►';

// Only space and tab separate words, so punctuation belongs to the word it touches: "a-b c" has
// two words.
bool IsWordChar(char32_t c) { return c != U' ' && c != U'\t'; }
}  // namespace

int Utf8Length(char32_t ch) {
  if (ch < 0x80) return 1;
  if (ch < 0x800) return 2;
  if (ch < 0x10000) return 3;
  return 4;
}

InputLine::InputLine(const Rect& bounds, int max_len) : View(bounds), max_len_(std::max(0, max_len)) {
  options |= OptionFlag::kSelectable | OptionFlag::kFirstClick;
  ShowCursor();
}

std::string_view InputLine::GetPalette() const {
  static const Palette p = MakePalette({19, 19, 20, 21});
  return p;
}

// --- Text and selection ---------------------------------------------------

std::string InputLine::Text() const { return EncodeUtf8(text_); }

size_t InputLine::ByteLength() const {
  size_t n = 0;
  for (char32_t c : text_) n += static_cast<size_t>(Utf8Length(c));
  return n;
}

// Stops at the first character that does not fit, even if a later, shorter one would. With a limit
// of 4, "aé€b" uses 1 + 2 bytes, the 3 of "€" would make 6, and the result is "aé".
void InputLine::SetText(std::string_view utf8) {
  std::u32string decoded = DecodeUtf8(utf8);
  text_.clear();
  size_t bytes = 0;
  for (char32_t c : decoded) {
    size_t n = static_cast<size_t>(Utf8Length(c));
    if (bytes + n > static_cast<size_t>(max_len_)) break;
    bytes += n;
    text_.push_back(c);
  }
  cur_pos_ = Length();
  sel_start_ = sel_end_ = 0;
  anchor_ = cur_pos_;
  Changed();
}

void InputLine::SetCursorPos(int pos) {
  cur_pos_ = std::clamp(pos, 0, Length());
  sel_start_ = sel_end_ = 0;
  anchor_ = cur_pos_;
  Changed();
}

void InputLine::SetSelection(int start, int end) {
  start = std::clamp(start, 0, Length());
  end = std::clamp(end, 0, Length());
  // Ordering the ends first means the cursor lands on the higher position even when the caller
  // gave them reversed.
  if (start > end) std::swap(start, end);
  sel_start_ = start;
  sel_end_ = end;
  cur_pos_ = end;
  anchor_ = start;
  Changed();
}

void InputLine::SelectAll(bool enable) {
  sel_start_ = 0;
  sel_end_ = enable ? Length() : 0;
  cur_pos_ = sel_end_;
  anchor_ = 0;
  // Scrolling starts over from the left. When everything is selected, Changed() then scrolls right
  // again as far as the cursor at the end requires.
  first_pos_ = 0;
  Changed();
}

void InputLine::DeleteRange(int from, int to) {
  from = std::clamp(from, 0, Length());
  // The lower bound is the clamped start, so a reversed range deletes nothing instead of giving a
  // negative count.
  to = std::clamp(to, from, Length());
  text_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  cur_pos_ = from;
  sel_start_ = sel_end_ = 0;
  anchor_ = cur_pos_;
}

bool InputLine::DeleteSelection() {
  if (!HasSelection()) return false;
  DeleteRange(sel_start_, sel_end_);
  return true;
}

// Replaces the range from..to, which is the selection, the characters overwritten, or empty for a
// plain insert. The size is checked before anything is touched: with a limit of 5 and "abcde",
// replacing "bc" by "é" gives 5 - 2 + 2 = 5 and fits, while "€" gives 6 and is refused.
bool InputLine::InsertText(std::u32string_view text) {
  int from = cur_pos_, to = cur_pos_;
  if (HasSelection()) {
    from = sel_start_;
    to = sel_end_;
  } else if (Overwrite()) {
    // At the end of the text nothing is left to overwrite, so the range shrinks to empty and the
    // text is appended.
    to = std::min(Length(), cur_pos_ + static_cast<int>(text.size()));
  }
  size_t removed = 0;
  for (int i = from; i < to; ++i) removed += static_cast<size_t>(Utf8Length(text_[i]));
  size_t added = 0;
  for (char32_t c : text) added += static_cast<size_t>(Utf8Length(c));
  // Subtracting first cannot wrap below zero, because the removed bytes are part of the total.
  if (ByteLength() - removed + added > static_cast<size_t>(max_len_)) return false;
  text_.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), text);
  cur_pos_ = from + static_cast<int>(text.size());
  sel_start_ = sel_end_ = 0;
  anchor_ = cur_pos_;
  return true;
}

// --- Value -------------------------------------------------------------------

size_t InputLine::CopyUtf8(char* out, size_t capacity) const {
  size_t n = 0;
  for (char32_t ch : text_) {
    const auto len = static_cast<size_t>(Utf8Length(ch));
    // No terminating zero is written, so the caller depends on the returned count.
    if (n + len > capacity) break;
    if (len == 1) {
      out[n] = static_cast<char>(ch);
    } else {
      // Leading byte, then 6 bits per continuation byte.
      static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
      uint32_t v = static_cast<uint32_t>(ch);
      // Fills from the last byte backwards, leaving the top bits in v for the leading byte. U+25BA
      // gives 0xBA, then 0x96, and the remaining 2 makes the leading byte 0xE2.
      for (size_t i = len - 1; i > 0; --i) {
        out[n + i] = static_cast<char>(0x80 | (v & 0x3F));
        v >>= 6;
      }
      out[n] = static_cast<char>(kLead[len] | v);
    }
    n += len;
  }
  return n;
}

// --- Drawing -------------------------------------------------------------------

int InputLine::VisibleWidth() const { return std::max(1, Size().x - 2); }

// Column 1 shows the character at first_pos_. Column 0 therefore maps to the one hidden just
// before it, and the clamp covers columns outside the text.
int InputLine::PosAt(int x) const { return std::clamp(x - 1 + first_pos_, 0, Length()); }

void InputLine::Changed() {
  int vis = VisibleWidth();
  // The cursor may stand on the right arrow's cell, just after the last
  // character shown, so a text that fills the shown cells exactly is seen
  // whole with the cursor at its end.
  int reach = std::max(0, Size().x - 2);
  // No blank space at the end while text is hidden at the start.
  if (first_pos_ > 0 && Length() - first_pos_ < vis) first_pos_ = std::max(0, Length() - vis);
  if (first_pos_ > cur_pos_) first_pos_ = cur_pos_;
  // In a view 10 wide with 20 characters and the cursor at 20, first_pos_ becomes 12: characters
  // 12 to 19 fill columns 1 to 8 and the cursor stands in column 9.
  if (cur_pos_ - first_pos_ > reach) first_pos_ = cur_pos_ - reach;
  first_pos_ = std::max(0, first_pos_);
  DrawView();
}

void InputLine::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  bool focused = GetState(StateFlag::kFocused);
  uint8_t color = focused ? MapColor(2) : MapColor(1);
  uint8_t selected = MapColor(3);
  uint8_t arrows = MapColor(4);
  DrawBuffer b(w);
  b.MoveChar(0, U' ', color, w);
  int vis = VisibleWidth();
  for (int k = 0; k < vis && 1 + k < w; ++k) {
    int i = first_pos_ + k;
    if (i >= Length()) break;
    char32_t ch = masked ? U'*' : text_[i];
    // The selection is kept without focus but drawn only while the line has it.
    bool in_sel = focused && i >= sel_start_ && i < sel_end_;
    b.MoveChar(1 + k, ch, in_sel ? selected : color, 1);
  }
  if (first_pos_ > 0) b.MoveChar(0, kLeftArrow, arrows, 1);
  if (w > 1 && Length() - first_pos_ > vis) b.MoveChar(w - 1, kRightArrow, arrows, 1);
  WriteLine(0, 0, w, 1, b);
  if (h > 1) {
    DrawBuffer blank(w);
    blank.MoveChar(0, U' ', color, w);
    WriteLine(0, 1, w, h - 1, blank);
  }
  SetCursor(cur_pos_ - first_pos_ + 1, 0);
}

void InputLine::SetState(StateFlags state, bool enable) {
  auto old = State();
  View::SetState(state, enable);
  // A call that changes no state must stop here, or SelectAll would throw away the user's cursor
  // and selection.
  if (old == State()) return;
  // A change of the active state matters only to the line that is selected; others keep their
  // cursor and scroll position.
  if ((state & StateFlag::kSelected) || ((state & StateFlag::kActive) && GetState(StateFlag::kSelected)))
    SelectAll(enable);
  else if (state & (StateFlag::kFocused | StateFlag::kCursorInsert))
    DrawView();
}

// --- Events -----------------------------------------------------------------------

int InputLine::WordLeft(int pos) const {
  while (pos > 0 && !IsWordChar(text_[pos - 1])) --pos;
  while (pos > 0 && IsWordChar(text_[pos - 1])) --pos;
  // In "one two", position 7 gives 4, and 4 gives 0: separators are skipped first, then the word
  // before them.
  return pos;
}

// Skips the rest of the current word and then the separators, so the cursor lands on the start of
// the next word or at the end of the text: 0 in "one two" gives 4.
int InputLine::WordRight(int pos) const {
  int n = Length();
  while (pos < n && IsWordChar(text_[pos])) ++pos;
  while (pos < n && !IsWordChar(text_[pos])) ++pos;
  return pos;
}

void InputLine::MoveCursor(int pos, bool extend) {
  pos = std::clamp(pos, 0, Length());
  if (extend) {
    // The first extending move fixes the anchor where the cursor was; later ones keep it, so the
    // selection can flip over. With the anchor at 3 and the cursor at 5, a move to 1 selects 1 to
    // 3.
    if (!HasSelection()) anchor_ = cur_pos_;
    cur_pos_ = pos;
    sel_start_ = std::min(anchor_, cur_pos_);
    sel_end_ = std::max(anchor_, cur_pos_);
  } else {
    cur_pos_ = pos;
    sel_start_ = sel_end_ = 0;
    anchor_ = cur_pos_;
  }
}

// Returns true for a key the line uses up, even if it changed nothing, such as Left at the start.
// The caller then redraws and clears the event.
bool InputLine::HandleKey(const Event& event) {
  bool extend = ShiftHeld(event.key.shift);
  uint16_t code = CtrlToArrow(event.key.code);
  switch (code) {
    case kKeyLeft:
      MoveCursor(cur_pos_ - 1, extend);
      return true;
    case kKeyRight:
      MoveCursor(cur_pos_ + 1, extend);
      return true;
    case kKeyCtrlLeft:
      MoveCursor(WordLeft(cur_pos_), extend);
      return true;
    case kKeyCtrlRight:
      MoveCursor(WordRight(cur_pos_), extend);
      return true;
    case kKeyHome:
      MoveCursor(0, extend);
      return true;
    case kKeyEnd:
      MoveCursor(Length(), extend);
      return true;
    case kKeyBack:
      // A selection is deleted alone; the neighbouring character goes only when there was none.
      if (!DeleteSelection() && cur_pos_ > 0) DeleteRange(cur_pos_ - 1, cur_pos_);
      return true;
    case kKeyDel:
      if (!DeleteSelection() && cur_pos_ < Length()) DeleteRange(cur_pos_, cur_pos_ + 1);
      return true;
    case kKeyIns:
      // The mode lives in the view's state flag, which Overwrite() reads back, so no separate
      // member has to be kept in step.
      SetState(StateFlag::kCursorInsert, !Overwrite());
      return true;
    case kKeyCtrlY:
      text_.clear();
      cur_pos_ = 0;
      sel_start_ = sel_end_ = anchor_ = 0;
      return true;
    default:
      break;
  }
  // Remaining Alt and Ctrl combinations are left uncleared, so they can still serve as hot keys
  // elsewhere.
  if (event.key.shift & (kAltShift | kCtrlShift)) return false;
  char32_t ch = event.key.text;
  uint8_t byte = event.key.CharCode();
  // An event without a Unicode character falls back to its code page 437 byte, with control codes
  // and 0x7F excluded.
  if (ch == 0 && byte >= 0x20 && byte != 0x7F) ch = text::Cp437ToUnicode(byte);
  if (ch < 0x20 || ch == 0x7F) return false;
  InsertText(std::u32string_view(&ch, 1));
  return true;  // a character that does not fit is still the line's key
}

void InputLine::HandleMouse(Event& event) {
  if (event.mouse.double_click) {
    SelectAll(true);
    return;
  }
  int w = Size().x;
  Point m = MakeLocal(event.mouse.where);
  int start = PosAt(m.x);
  MoveCursor(start, false);
  Changed();
  while (MouseEvent(event, EventKind::kMouseMove | EventKind::kMouseAuto)) {
    m = MakeLocal(event.mouse.where);
    int pos;
    // On or beyond an arrow column each event moves the cursor by one character, and Changed()
    // scrolls after it.
    if (m.x < 1)
      pos = cur_pos_ - 1;
    else if (m.x >= w - 1)
      pos = cur_pos_ + 1;
    else
      pos = PosAt(m.x);
    pos = std::clamp(pos, 0, Length());
    cur_pos_ = pos;
    sel_start_ = std::min(start, pos);
    sel_end_ = std::max(start, pos);
    anchor_ = start;
    Changed();
  }
}

void InputLine::HandleEvent(Event& event) {
  View::HandleEvent(event);
  // The state is read after the base class has seen the event, and an unselected line leaves the
  // event alone.
  if (!GetState(StateFlag::kSelected)) return;
  switch (event.what) {
    case EventKind::kMouseDown:
      HandleMouse(event);
      ClearEvent(event);
      break;
    case EventKind::kKeyDown:
      if (HandleKey(event)) {
        Changed();
        ClearEvent(event);
      }
      break;
    default:
      break;
  }
}

}  // namespace moldar::ui
