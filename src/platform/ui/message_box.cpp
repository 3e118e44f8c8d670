/*
 * Builds small modal dialogs from a text and a word of flags, and runs them on the current
 * program. MessageBox picks a height limit and MakeMessageBox measures the wrapped text against
 * it; MakeMessageBoxRect then lays out the text and the button row. MessageBoxRect skips the
 * measuring and uses the caller's bounds. Both paths end in Run, which gives the finished box to
 * Program::ExecuteDialog.
 */
#include "platform/ui/message_box.h"

#include <algorithm>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/desktop.h"
#include "platform/ui/dialog.h"
#include "platform/ui/program.h"
#include "platform/ui/static_text.h"

namespace moldar::ui {

namespace {

struct BoxButton {
  uint16_t flag;
  const char* title;
  uint16_t command;
};

// The order here is the order on screen, and the first entry whose flag is set becomes the default
// button.
constexpr BoxButton kButtons[] = {
    {kMessageYesButton, "~Y~es", cmYes},
    {kMessageNoButton, "~N~o", cmNo},
    {kMessageOkButton, "O~K~", cmOK},
    {kMessageCancelButton, "Cancel", cmCancel},
};

constexpr int kButtonWidth = 10;
constexpr int kButtonGap = 2;
constexpr int kTextLeft = 3;
constexpr int kTextTop = 2;

// The box's text with every paragraph centred.
std::string Centred(std::string_view text) {
  std::string out(1, kCenterMark);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == kCenterMark) continue;
    // CR LF counts as one break: the CR has already started the new line, so "a\r\nb" does not
    // gain an empty line.
    if (c == '\n' && i > 0 && text[i - 1] == kLineBreak) continue;
    if (c == kLineBreak || c == '\n') {
      out.push_back(kLineBreak);
      out.push_back(kCenterMark);
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// Must agree with the StaticText rectangle in MakeMessageBoxRect, or the measured line count will
// not match what is drawn: 40 - 3 - 2 = 35 columns.
int TextWidth(int box_width) { return box_width - kTextLeft - 2; }

uint16_t Run(std::unique_ptr<Dialog> box) {
  Program* program = Program::Current();
  if (!program) return cmCancel;
  return program->ExecuteDialog(std::move(box));
}

}  // namespace

std::string MessageBoxTitle(uint16_t flags) {
  switch (flags & kMessageKindMask) {
    case kMessageError:
      return "Error";
    case kMessageInformation:
      return "Information";
    case kMessageConfirmation:
      return "Confirm";
    default:
      return "Warning";
  }
}

std::unique_ptr<Dialog> MakeMessageBoxRect(const Rect& bounds, std::string_view text, uint16_t flags) {
  auto box = std::make_unique<Dialog>(bounds, MessageBoxTitle(flags));
  int w = box->Size().x, h = box->Size().y;
  box->Make<StaticText>(Rect(kTextLeft, kTextTop, w - 2, std::max(kTextTop + 1, h - 3)), Centred(text));
  if (!(flags & (kMessageYesButton | kMessageNoButton | kMessageOkButton | kMessageCancelButton)))
    flags |= kMessageOkButton;
  std::vector<const BoxButton*> chosen;
  for (const BoxButton& b : kButtons)
    if (flags & b.flag) chosen.push_back(&b);
  int n = static_cast<int>(chosen.size());
  int total = n * kButtonWidth + (n - 1) * kButtonGap;
  // Yes and No take 2 * 10 + 2 = 22 columns, so in a box 40 wide the row starts at column 9.
  int x = std::max(1, (w - total) / 2);
  // Ignored without a No button; otherwise no button would become the default and first would stay
  // null.
  const bool default_no = (flags & kMessageDefaultNo) != 0 && (flags & kMessageNoButton) != 0;
  Button* first = nullptr;
  for (const BoxButton* choice : chosen) {
    const bool is_default = default_no ? choice->flag == kMessageNoButton : first == nullptr;
    auto* button = box->Make<Button>(Rect(x, h - 3, x + kButtonWidth, h - 1), choice->title, choice->command,
                                     is_default ? ButtonFlag::kDefault : ButtonFlag::kNormal);
    if (is_default) first = button;
    x += kButtonWidth + kButtonGap;
  }
  // first is the default button, not necessarily the leftmost. It is set by now because an OK
  // button was added when no button was asked for.
  first->Select();
  return box;
}

std::unique_ptr<Dialog> MakeMessageBox(std::string_view text, uint16_t flags, int max_height) {
  std::string centred = Centred(text);
  int lines = static_cast<int>(WrapText(centred, TextWidth(kMessageBoxSize.x)).size());
  // Two rows above the text and three below: 6 lines need 11 rows. The limit on the next line
  // never pushes the height under the standard 9.
  int h = std::max(kMessageBoxSize.y, lines + kTextTop + 3);
  h = std::min(h, std::max(kMessageBoxSize.y, max_height));
  std::unique_ptr<Dialog> box = MakeMessageBoxRect(Rect(0, 0, kMessageBoxSize.x, h), text, flags);
  box->options |= OptionFlag::kCentered;
  return box;
}

uint16_t MessageBox(std::string_view text, uint16_t flags) {
  Program* program = Program::Current();
  int max_height = kMessageBoxSize.y;
  if (program) max_height = program->GetDesktop() ? program->GetDesktop()->Size().y : program->Size().y;
  return Run(MakeMessageBox(text, flags, max_height));
}

uint16_t MessageBoxRect(const Rect& bounds, std::string_view text, uint16_t flags) {
  return Run(MakeMessageBoxRect(bounds, text, flags));
}

}  // namespace moldar::ui
