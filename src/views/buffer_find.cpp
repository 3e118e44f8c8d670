/*
 * Runs the find and go-to-offset dialogs of a buffer window. Each command asks for a line of text,
 * has a parser turn it into bytes or a position, and moves the cursor of the pane in use; bad
 * input ends in a message box with the cursor left alone. The parsers and the search know nothing
 * of windows and report failure as an empty optional. The last well-formed find pattern is kept
 * between calls to prefill the next dialog.
 */
#include "views/buffer_find.h"

#include <algorithm>
#include <charconv>

#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input_line.h"
#include "platform/ui/label.h"
#include "platform/ui/message_box.h"
#include "platform/ui/program.h"
#include "record/field_codec.h"
#include "views/buffer_pane.h"
#include "views/buffer_window.h"

namespace moldar::views {

using namespace moldar::ui;

namespace {

// Returns -1 for a character that is no hex digit, which the caller tests before using the value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Asks one line of text; none when cancelled.
std::optional<std::string> AskLine(const std::string& title, const std::string& label, const std::string& initial) {
  Program* program = Program::Current();
  if (program == nullptr) return std::nullopt;
  auto dialog = MakeCenteredDialog({50, 8}, title);
  auto* line = dialog->Make<InputLine>(Rect(3, 3, 47, 4), 255);
  line->SetText(initial);
  dialog->Make<Label>(Rect(2, 2, 47, 3), label, line);
  dialog->Make<Button>(Rect(12, 5, 22, 7), "O~K~", cmOK, ButtonFlag::kDefault);
  dialog->Make<Button>(Rect(25, 5, 37, 7), "Cancel", cmCancel, ButtonFlag::kNormal);
  line->Select();
  if (program->ExecuteDialog(*dialog) != cmOK) return std::nullopt;
  return line->Text();
}

// The pane the user works in, the hex one unless the ASCII one has the focus.
BufferPane& FocusedPane(BufferWindow& window) {
  // The hex pane is dereferenced unchecked, so the window must have one; the ASCII pane may be
  // null.
  BufferPane* ascii = window.AsciiPane();
  if (ascii != nullptr && ascii->GetState(StateFlag::kFocused)) return *ascii;
  return *window.HexPane();
}

// Shared by all buffer windows, and replaced only once a pattern has parsed.
std::string last_pattern;

}  // namespace

std::optional<std::string> FindPatternBytes(std::string_view pattern) {
  std::string bytes;
  if (!pattern.empty() && pattern.front() == '"') {
    if (!record::TextToBytes(pattern.substr(1), &bytes) || bytes.empty()) return std::nullopt;
    return bytes;
  }
  // Holds the first digit of a byte until its second arrives; -1 means none is waiting. "41 42"
  // and "4142" both give two bytes, while "4 1" fails at the space and "414" fails at the end.
  int high = -1;
  for (char c : pattern) {
    if (c == ' ') {
      if (high >= 0) return std::nullopt;  // a byte is two digits
      continue;
    }
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<char>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<uint32_t> FindBytes(std::span<const uint8_t> buffer, std::string_view bytes, uint32_t from) {
  // Also keeps the unsigned subtraction below from wrapping when the pattern is longer than the
  // buffer.
  if (bytes.empty() || bytes.size() > buffer.size()) return std::nullopt;
  auto matches = [&](size_t at) {
    return std::equal(bytes.begin(), bytes.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
  };
  // Ten bytes searched for three give last = 7. Starting from 6, the loop tries 6, 7, then 0 to 5,
  // so each possible start is tested once.
  const size_t last = buffer.size() - bytes.size();
  if (from > last) from = 0;  // past the last place a match can start: round to the start
  for (size_t i = 0; i <= last; ++i) {
    const size_t at = (from + i) % (last + 1);
    if (matches(at)) return static_cast<uint32_t>(at);
  }
  return std::nullopt;
}

std::optional<uint32_t> OffsetPosition(std::string_view text, uint32_t length) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  uint32_t value = 0;
  // from_chars takes no sign, leading blank or "0x" for an unsigned value, and stops at the first
  // character it can't use. Comparing `end` with the end of the text therefore refuses input such
  // as "12x".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Refusing 0 keeps value - 1 from wrapping. "$1F" is 31 and gives position 30, provided the
  // buffer has at least 31 bytes.
  if (value < 1 || value > length) return std::nullopt;
  return value - 1;
}

void FindBytesCommand(BufferWindow& window) {
  const std::optional<std::string> pattern = AskLine(" Find Bytes ", "~B~ytes in hex, or \"text", last_pattern);
  if (!pattern) return;
  const std::optional<std::string> bytes = FindPatternBytes(*pattern);
  if (!bytes) {
    MessageBox("Give bytes as pairs of hex digits (41 42), or text after a quote (\"AB).",
               kMessageError | kMessageOkButton);
    return;
  }
  // Stored before the search, so a pattern that is not found is still offered next time.
  last_pattern = *pattern;
  BufferPane& pane = FocusedPane(window);
  if (pane.Buffer() == nullptr) return;
  // Starting one past the cursor lets a repeated find go on to the next match. The byte under the
  // cursor is tried last, after going round, so a lone match there is found again.
  const std::optional<uint32_t> at =
      FindBytes(std::span(pane.Buffer(), pane.Length()), *bytes, pane.CursorPosition() + 1);
  if (!at) {
    MessageBox("Not found.", kMessageInformation | kMessageOkButton);
    return;
  }
  pane.MoveToByte(*at);
}

// A pane without a buffer has length 0, which makes OffsetPosition refuse every number, so no null
// test is needed here.
void GoToOffsetCommand(BufferWindow& window) {
  BufferPane& pane = FocusedPane(window);
  const std::optional<std::string> text =
      AskLine(" Go to Offset ", "~O~ffset (1 to " + std::to_string(pane.Length()) + ")", "");
  if (!text) return;
  const std::optional<uint32_t> position = OffsetPosition(*text, pane.Length());
  if (!position) {
    MessageBox("An offset is a number from 1 to " + std::to_string(pane.Length()) + " (or $hex).",
               kMessageError | kMessageOkButton);
    return;
  }
  pane.MoveToByte(*position);
}

}  // namespace moldar::views
