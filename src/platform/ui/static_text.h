// StaticText: a block of text in a dialog, drawn in the dialog's static-text
// colour. Lines are broken at carriage returns (char 13) and, where a line is
// longer than the view is wide, at the last blank that fits (a word longer
// than the width is cut). A paragraph that begins with char 3 is centred,
// every one of its lines. Rows below the text are blank.
//
// The text is UTF-8; the system's own CP437 texts are converted first
// (text::Cp437ToUtf8). Palette (1 entry): the dialog's static text (6).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace moldar::ui {

// Marks and breaks understood in static texts.
constexpr char kCenterMark = '\x03';
constexpr char kLineBreak = '\r';

// One laid-out line of a static text.
struct TextLine {
  std::u32string text;
  int x = 0;  // first column
};

// Lays out text in lines of at most width cells (see StaticText).
std::vector<TextLine> WrapText(std::string_view utf8, int width);

class StaticText : public View {
 public:
  StaticText(const Rect& bounds, std::string text);

  // The text drawn; derived views that compute their text override it.
  virtual std::string GetText() const { return text_; }
  void SetText(std::string text);

  void Draw() override;
  std::string_view GetPalette() const override;

 private:
  std::string text_;
};

}  // namespace moldar::ui
