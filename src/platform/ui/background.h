// Background: the desktop's filling, a pattern character in desktop colour
// (application palette entry 1).
#pragma once

#include "platform/ui/view.h"

namespace moldar::ui {

class Background : public View {
 public:
  // The default pattern is the light shade ░ (CP437 0xB0).
  explicit Background(const Rect& bounds, char32_t pattern = U'\u2591');

  char32_t Pattern() const { return pattern_; }
  void SetPattern(char32_t pattern);

  void Draw() override;
  std::string_view GetPalette() const override;

 private:
  char32_t pattern_;
};

}  // namespace moldar::ui
