/*
 * Filters what is typed into a number line and checks the number when a command asks whether the
 * dialog may end. HandleEvent stops characters missing from AllowedChars; Valid calls ReadValue,
 * which tidies the text and runs Convert, and then tests ConvertError and the limits. ReadValue is
 * virtual, so Number and Valid use the hexadecimal line's version where there is one. ConvertError
 * describes only the latest conversion and must be read right after it.
 */
#include "widgets/range_input_line.h"

#include <cstring>

#include "platform/text/number_text.h"
#include "platform/ui/keys.h"
#include "widgets/messages.h"

namespace moldar::widgets {

namespace {

// The character a key event types, or 0 when it types none (Alt and Ctrl
// combinations, control characters).
char32_t TypedChar(const ui::Event& event) {
  if (event.key.shift & (ui::kAltShift | ui::kCtrlShift)) return 0;
  char32_t ch = event.key.text;
  const uint8_t byte = event.key.CharCode();
  // Falls back to the key's character byte when the event carries no text.
  if (ch == 0 && byte >= 0x20 && byte != 0x7F) ch = byte;
  if (ch < 0x20 || ch == 0x7F) return 0;
  return ch;
}

}  // namespace

RangeInputLine::RangeInputLine(const ui::Rect& bounds, int max_len, int32_t min_value, int32_t max_value,
                               std::string_view field_name)
    : InputLine(bounds, max_len),
      FieldName(field_name.substr(0, kMaxFieldName)),
      MinValue(min_value),
      MaxValue(max_value) {
  for (char c = '0'; c <= '9'; ++c) AllowedChars.set(static_cast<uint8_t>(c));
}

std::string RangeInputLine::RangeMessage() const {
  return FieldName + " must be from " + std::to_string(MinValue) + " to " + std::to_string(MaxValue) + ".";
}

int32_t RangeInputLine::Convert() {
  // A failed conversion and a typed 0 both return 0; only ConvertError tells them apart.
  const std::optional<int32_t> value = text::TextToNumber(Text(), &ConvertError);
  return value.value_or(0);
}

int32_t RangeInputLine::ReadValue() {
  // Reading can change the line: asking an empty one for its number leaves "0" on display.
  if (Length() == 0) SetText("0");
  return Convert();
}

void RangeInputLine::SetNumber(int32_t value) {
  if (value < MinValue || value > MaxValue) value = 0;
  SetText(std::to_string(value));
  SelectAll(true);
}

void RangeInputLine::HandleEvent(ui::Event& event) {
  if (event.what == ui::EventKind::kKeyDown && GetState(ui::StateFlag::kSelected)) {
    const char32_t ch = TypedChar(event);
    if (ch != 0) {
      // The test against 0xFF has to come first, since the cast keeps only the low byte: U+0130
      // would pass as 0x30, the digit 0. A refused key is cleared so that the base line never sees
      // it.
      if (ch > 0xFF || !AllowedChars.test(static_cast<uint8_t>(ch))) {
        ClearEvent(event);
        return;
      }
      const std::string text = Text();
      // "$" typed after the digits puts itself in front of them. Over a
      // selection it is typed like any character, so that it replaces the
      // selected text (the whole text after SetNumber) as typing does.
      if (ch == U'$' && !HasSelection() && CursorPos() != 0 && (text.empty() || text[0] != '$') &&
          static_cast<int>(text.size()) < MaxLen()) {
        // The cursor moves along with the digits: "12" with the cursor at 2 becomes "$12" with the
        // cursor at 3. A full line skips this branch, as there is no room for one more character.
        const int cursor = CursorPos();
        SetText("$" + text);
        SetCursorPos(cursor + 1);
        ClearEvent(event);
        return;
      }
    }
  }
  InputLine::HandleEvent(event);
}

bool RangeInputLine::Valid(uint16_t command) {
  bool result = true;
  // Cancel must work whatever was typed, and cmValid does not check the number either. A line
  // without limits is not converted here.
  if (command != ui::cmCancel && command != ui::cmValid && HasRange()) {
    const int32_t value = ReadValue();
    if (ConvertError != 0 || value < MinValue || value > MaxValue) {
      Focus();
      ErrorMessage(RangeMessage());
      SelectAll(true);
      // A text that is no number takes this path too, so AcceptOutOfRange lets it through after
      // the message.
      result = AcceptOutOfRange;
    }
  }
  if (result) result = InputLine::Valid(command);
  return result;
}

// --- HexRangeInputLine ------------------------------------------------------

HexRangeInputLine::HexRangeInputLine(const ui::Rect& bounds, int max_len, int32_t min_value, int32_t max_value,
                                     std::string_view field_name)
    : RangeInputLine(bounds, max_len, min_value, max_value, field_name) {
  // Replaces the digits set by the base constructor. Neither set contains "-", so a line in which
  // a minus is to be typed needs it added to AllowedChars.
  AllowedChars.reset();
  for (const char c : std::string_view("$0123456789ABCDEFabcdef")) AllowedChars.set(static_cast<uint8_t>(c));
}

int32_t HexRangeInputLine::ReadValue() {
  if (Length() == 0 || Text() == "$") SetText("0");
  return Convert();
}

int32_t RangeInputLine::Number() { return ReadValue(); }

}  // namespace moldar::widgets
