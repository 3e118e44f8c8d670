// InputLine: a one-line text field.
//
// The text is UTF-8 and holds at most MaxLen() bytes (a typed character
// that would not fit is refused, never cut in half). It is shown one cell
// per character from column 1 to the last column but one; ◄ in column 0
// and ► in the last column say that the text goes on beyond the left or
// right edge, and the view scrolls sideways to keep the cursor in sight.
// With `masked` set every character shows as '*' (owner names, passwords).
//
// Keys, while the line is focused:
//   printable characters  type at the cursor (replacing the selection;
//                         in overwrite mode replacing the character there)
//   Left, Right           move the cursor (Ctrl-S, Ctrl-D too)
//   Ctrl+Left, Ctrl+Right to the previous / next word (Ctrl-A, Ctrl-F too)
//   Home, End             to the start / end of the text
//   Shift + any of these  extend the selection
//   Backspace, Del        delete the selection, else the character before /
//                         at the cursor (Ctrl-G is Del)
//   Ins                   toggle insert / overwrite mode (block cursor; Ctrl-V)
//   Ctrl-Y                clear the whole line
// The mouse places the cursor, dragging selects (beyond either end it
// scrolls), a double click selects everything. When the line becomes the
// current control its whole text is selected, so typing replaces it; when
// it loses that role the selection goes and the start of the text shows.
//
// Its value is the text (Text(), SetText()); a dialog that shows a value
// for editing usually selects the whole of it (SelectAll(true)) so that
// typing replaces it.
//
// Palette (4 entries, into a dialog's 19, 19, 20, 21): passive text,
// active text, selection, arrows.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/view.h"

namespace moldar::ui {

class InputLine : public View {
 public:
  // max_len: the most bytes of UTF-8 text the line holds (negative is 0).
  InputLine(const Rect& bounds, int max_len);

  // Show '*' for every character.
  bool masked = false;

  int MaxLen() const { return max_len_; }
  // The text as UTF-8.
  std::string Text() const;
  // Replaces the text (cut to MaxLen() bytes at a character boundary); the
  // cursor goes to its end and nothing is selected. Redraws.
  void SetText(std::string_view utf8);
  // Characters (not bytes) of the text.
  int Length() const { return static_cast<int>(text_.size()); }

  // Cursor, first shown character and selection [SelStart, SelEnd), all in
  // characters.
  int CursorPos() const { return cur_pos_; }
  int FirstPos() const { return first_pos_; }
  int SelStart() const { return sel_start_; }
  int SelEnd() const { return sel_end_; }
  bool HasSelection() const { return sel_start_ < sel_end_; }
  void SetCursorPos(int pos);             // clears the selection
  void SetSelection(int start, int end);  // cursor at end
  // Selects the whole text with the cursor at its end (true), or nothing
  // with the cursor at the start (false).
  void SelectAll(bool enable);
  bool Overwrite() const { return GetState(StateFlag::kCursorInsert); }

  // Types text at the cursor as a key press would: the selection is
  // replaced, overwrite mode replaces characters. False (and nothing
  // changed) when the result would not fit in MaxLen() bytes.
  bool InsertText(std::u32string_view text);
  // Deletes the selected characters; false when nothing was selected.
  bool DeleteSelection();

  // Writes the text as UTF-8 into out, cut at a whole character to fit,
  // without making any other copy of it (for secrets, which must not stay
  // behind in freed memory); returns the bytes written.
  size_t CopyUtf8(char* out, size_t capacity) const;

  void Draw() override;
  void HandleEvent(Event& event) override;
  void SetState(StateFlags state, bool enable) override;
  std::string_view GetPalette() const override;

 protected:
  // Cells between the arrow columns.
  int VisibleWidth() const;
  // The character position under a column of the view.
  int PosAt(int x) const;
  // Scrolls so that the cursor is in sight; then redraws.
  void Changed();

 private:
  bool HandleKey(const Event& event);
  void HandleMouse(Event& event);
  void MoveCursor(int pos, bool extend);
  void DeleteRange(int from, int to);
  size_t ByteLength() const;
  int WordLeft(int pos) const;
  int WordRight(int pos) const;

  std::u32string text_;
  int max_len_;
  int cur_pos_ = 0;
  int first_pos_ = 0;
  int sel_start_ = 0;
  int sel_end_ = 0;
  int anchor_ = 0;
};

// Bytes of the UTF-8 form of one code point.
int Utf8Length(char32_t ch);

}  // namespace moldar::ui
