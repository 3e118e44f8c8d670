/*
 * Writes characters and colours into one row of cells, starting at a column the caller picks and
 * clipping at both ends of the row. Text is first turned into code points, one cell each. The text
 * writers return the length before clipping, so a caller can add it to its column to place the
 * next piece.
 */
#include "platform/ui/draw_buffer.h"

#include <algorithm>

#include "platform/term/screen_buffer.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"
#include "platform/ui/text.h"

namespace moldar::ui {

void DrawBuffer::MoveChar(int x, char32_t ch, uint8_t attr, int count) {
  // Only the start is clamped, the end stays put: x = -2 with count 5 fills columns 0 to 2.
  for (int i = std::max(x, 0); i < x + count && i < Width(); ++i) cells_[i] = {ch, attr};
}

void DrawBuffer::PutChar(int x, char32_t ch, int count) {
  for (int i = std::max(x, 0); i < x + count && i < Width(); ++i) cells_[i].ch = ch;
}

void DrawBuffer::PutAttribute(int x, uint8_t attr, int count) {
  for (int i = std::max(x, 0); i < x + count && i < Width(); ++i) cells_[i].attr = attr;
}

int DrawBuffer::MoveCp437(int x, std::string_view bytes, uint8_t attr) {
  int n = 0;
  for (unsigned char b : bytes) {
    // n advances even for cells off the row, so text starting left of column 0 loses its first
    // characters instead of sliding right.
    int i = x + n++;
    if (i >= 0 && i < Width()) cells_[i] = {text::Cp437ToUnicode(b), attr};
  }
  return n;
}

int DrawBuffer::MoveUtf8(int x, std::string_view utf8, uint8_t attr) {
  std::u32string text = DecodeUtf8(utf8);
  int n = 0;
  for (char32_t c : text) {
    int i = x + n++;
    if (i >= 0 && i < Width()) cells_[i] = {c, attr};
  }
  return n;
}

namespace {

// Each '~' flips the colour and takes no cell: "~F~ile" with attrs 0x1F2E puts F in 0x1F and the
// rest in 0x2E, and returns 4. After an unpaired '~' the rest stays in the high colour.
template <class Chars>
int MoveHotKeyed(std::vector<term::Cell>& cells, int x, const Chars& text, uint16_t attrs) {
  uint8_t normal = static_cast<uint8_t>(attrs & 0xFF);
  uint8_t high = static_cast<uint8_t>(attrs >> 8);
  bool hot = false;
  int n = 0;
  for (char32_t c : text) {
    if (c == U'~') {
      hot = !hot;
      continue;
    }
    int i = x + n++;
    if (i >= 0 && i < static_cast<int>(cells.size())) cells[i] = {c, hot ? high : normal};
  }
  return n;
}

}  // namespace

int DrawBuffer::MoveCStrCp437(int x, std::string_view bytes, uint16_t attrs) {
  std::u32string text;
  text.reserve(bytes.size());
  // '~' is the markup, not the CP437 glyph of 0x7E.
  for (unsigned char b : bytes) text.push_back(b == '~' ? U'~' : text::Cp437ToUnicode(b));
  return MoveHotKeyed(cells_, x, text, attrs);
}

int DrawBuffer::MoveCStr(int x, std::string_view utf8, uint16_t attrs) {
  return MoveHotKeyed(cells_, x, DecodeUtf8(utf8), attrs);
}

void DrawBuffer::MoveBuf(int x, const term::Cell* src, int count) {
  for (int k = 0; k < count; ++k) {
    int i = x + k;
    if (i >= 0 && i < Width()) cells_[i] = src[k];
  }
}

std::string DrawBuffer::Text() const {
  std::string out;
  for (const auto& c : cells_) text::AppendUtf8(out, c.ch);
  return out;
}

}  // namespace moldar::ui
