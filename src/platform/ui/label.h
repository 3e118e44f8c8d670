// Label: the caption of a control, with a "~X~" hot key. It draws its text
// one column in from its left edge, highlighted while the control it is
// linked to has the focus. Pressing Alt plus the hot key anywhere in the
// dialog, the plain hot key when the focused control does not take the key
// itself (it is not an input line), or clicking the label, focuses the
// linked control.
//
// Palette (4 entries, into a dialog's 7, 8, 9, 9): normal text, text while
// the linked control is focused, hot key, hot key while focused.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace moldar::ui {

class Label : public View {
 public:
  // text is UTF-8 with "~X~" markup; link may be nullptr (a label that only
  // shows text).
  Label(const Rect& bounds, std::string text, View* link);

  View* Link() const { return link_; }
  const std::string& Text() const { return text_; }
  bool Lit() const { return light_; }

  void Draw() override;
  void HandleEvent(Event& event) override;
  std::string_view GetPalette() const override;

 private:
  void FocusLink(Event& event);

  std::string text_;
  View* link_;
  bool light_ = false;
};

// True when a key event is Alt plus the hot key of a "~X~" text, or, when
// plain is true, the hot key itself (in either case).
bool IsHotKey(const Event& event, std::string_view text, bool plain);

}  // namespace moldar::ui
