// Number input lines with limits. Only digits can be typed (and, in the
// hexadecimal line, "$" and A-F); the value is one signed 32-bit number
// (Number(), SetNumber()); and the dialog cannot end with any command
// but Cancel while the number lies outside MinValue..MaxValue: the line
// takes the focus, shows "<FieldName> must be from <min> to <max>." and
// selects its text. A line whose limits are both 0 takes any number.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/input_line.h"

namespace moldar::widgets {

class RangeInputLine : public ui::InputLine {
 public:
  static constexpr size_t kMaxFieldName = 20;

  // `field_name` is cut to 20 characters.
  RangeInputLine(const ui::Rect& bounds, int max_len, int32_t min_value, int32_t max_value,
                 std::string_view field_name);

  // When true a value outside the limits is reported but accepted.
  bool AcceptOutOfRange = false;
  std::bitset<256> AllowedChars;
  std::string FieldName;
  // 0 when the last conversion succeeded, else the 1-based position of the
  // offending character.
  uint16_t ConvertError = 0;
  int32_t MinValue;
  int32_t MaxValue;

  bool HasRange() const { return MinValue != 0 || MaxValue != 0; }
  // The range message of this line.
  std::string RangeMessage() const;

  // The number typed. An empty text first becomes "0"; a text that is no
  // number gives 0.
  int32_t Number();
  // Shows a number (one outside the limits shows as 0), the whole text
  // selected.
  void SetNumber(int32_t value);
  void HandleEvent(ui::Event& event) override;
  bool Valid(uint16_t command) override;

 protected:
  // The number the text stands for (0 on a conversion error, which is kept
  // in ConvertError); `$` alone counts as empty in the hexadecimal line.
  virtual int32_t ReadValue();
  int32_t Convert();
};

class HexRangeInputLine : public RangeInputLine {
 public:
  HexRangeInputLine(const ui::Rect& bounds, int max_len, int32_t min_value, int32_t max_value,
                    std::string_view field_name);

 protected:
  int32_t ReadValue() override;
};

}  // namespace moldar::widgets
