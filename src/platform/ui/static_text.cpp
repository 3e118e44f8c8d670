#include "platform/ui/static_text.h"

#include <algorithm>

#include "platform/ui/text.h"

namespace moldar::ui {

std::vector<TextLine> WrapText(std::string_view utf8, int width) {
  std::vector<TextLine> lines;
  if (width <= 0) return lines;
  std::u32string text = DecodeUtf8(utf8);
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    // One paragraph: up to the next line break.
    bool center = false;
    if (text[i] == U'\x03') {
      center = true;
      ++i;
    }
    size_t end = i;
    while (end < n && text[end] != U'\r' && text[end] != U'\n') ++end;
    std::u32string_view para(text.data() + i, end - i);
    // Break it into lines of at most width cells.
    size_t p = 0;
    do {
      size_t len = para.size() - p;
      if (len > static_cast<size_t>(width)) {
        size_t cut = static_cast<size_t>(width);
        // Break after the last blank that fits; a blank right after the cut
        // also breaks there.
        size_t blank = para.rfind(U' ', p + cut);
        if (blank != std::u32string_view::npos && blank > p) {
          len = blank - p;
        } else {
          len = cut;
        }
      }
      std::u32string line(para.substr(p, len));
      while (!line.empty() && line.back() == U' ') line.pop_back();
      TextLine tl;
      tl.x = center ? std::max(0, (width - static_cast<int>(line.size())) / 2) : 0;
      tl.text = std::move(line);
      lines.push_back(std::move(tl));
      p += len;
      // The blanks where a line was broken are not carried to the next one.
      if (p < para.size() && len != para.size()) {
        while (p < para.size() && para[p] == U' ') ++p;
      }
    } while (p < para.size());
    i = end;
    if (i < n) {
      // A CR LF pair is one break.
      if (text[i] == U'\r' && i + 1 < n && text[i + 1] == U'\n') ++i;
      ++i;
    }
  }
  return lines;
}

StaticText::StaticText(const Rect& bounds, std::string text) : View(bounds), text_(std::move(text)) {}

void StaticText::SetText(std::string text) {
  text_ = std::move(text);
  DrawView();
}

void StaticText::Draw() {
  int w = Size().x, h = Size().y;
  if (w <= 0 || h <= 0) return;
  uint8_t color = MapColor(1);
  std::vector<TextLine> lines = WrapText(GetText(), w);
  for (int y = 0; y < h; ++y) {
    DrawBuffer b(w);
    b.MoveChar(0, U' ', color, w);
    if (y < static_cast<int>(lines.size())) {
      const TextLine& l = lines[y];
      for (size_t k = 0; k < l.text.size(); ++k) b.PutChar(l.x + static_cast<int>(k), l.text[k]);
    }
    WriteLine(0, y, w, 1, b);
  }
}

std::string_view StaticText::GetPalette() const {
  static const Palette p = MakePalette({6});
  return p;
}

}  // namespace moldar::ui
