/*
 * Queues key presses, mouse events and checks in one ordered list, which ReadEvent plays back as
 * the program asks for input. Checks run between events, on the screen as it then stands. Present
 * stores the text of each screen, so a test can also search screens that have since been replaced.
 * After the script come events queued in the base terminal, then the ending chosen by at_end_.
 */
#include "support/scripted_terminal.h"

#include "platform/ui/text.h"

namespace moldar::test_support {

void ScriptedTerminal::Key(uint16_t code, uint8_t shift, char32_t text) {
  term::InputEvent e;
  e.kind = term::InputKind::kKey;
  e.key = {code, shift, text};
  steps_.emplace_back(e);
}

void ScriptedTerminal::Type(const std::string& utf8) {
  for (char32_t ch : ui::DecodeUtf8(utf8)) {
    term::InputEvent e;
    e.kind = term::InputKind::kKey;
    e.key = text::PcKeyForText(ch);
    steps_.emplace_back(e);
  }
}

void ScriptedTerminal::Alt(char32_t letter) {
  const text::KeyInput k = text::PcAltKey(letter);
  Key(k.code, k.shift, k.text);
}

void ScriptedTerminal::Click(term::Point where) {
  term::InputEvent e;
  e.kind = term::InputKind::kMouse;
  e.mouse = {term::MouseAction::kDown, where, term::kLeftButton, 0};
  steps_.emplace_back(e);
  // The release carries no buttons; without it a view following the mouse would still wait.
  e.mouse = {term::MouseAction::kUp, where, 0, 0};
  steps_.emplace_back(e);
}

void ScriptedTerminal::DoubleClick(term::Point where) {
  Click(where);
  Click(where);
}

void ScriptedTerminal::ExpectScreen(const std::string& text) {
  // The text is captured by value because the check runs after this call has returned.
  Then([this, text] {
    EXPECT_NE(ScreenText().find(text), std::string::npos) << "screen lacks \"" << text << "\":\n" << ScreenText();
  });
}

std::string ScriptedTerminal::ScreenText() const {
  std::string out;
  for (int y = 0; y < GetSize().height; ++y) out += RowText(y) + "\n";
  return out;
}

std::string ScriptedTerminal::RowWith(const std::string& text) const {
  for (int y = 0; y < GetSize().height; ++y)
    if (RowText(y).find(text) != std::string::npos) return RowText(y);
  return {};
}

int ScriptedTerminal::ScreensWith(const std::string& text) const {
  int n = 0;
  for (const std::string& s : shown_)
    if (s.find(text) != std::string::npos) ++n;
  return n;
}

void ScriptedTerminal::Present(const term::ScreenBuffer& screen) {
  HeadlessTerminal::Present(screen);
  shown_.push_back(screen.Text());
  // Bounds the memory of a long run: the 4001st screen drops the oldest 1000, so ScreensWith
  // counts only those kept.
  if (shown_.size() > 4000) shown_.erase(shown_.begin(), shown_.begin() + 1000);
}

bool ScriptedTerminal::ReadEvent(term::InputEvent& event, int timeout_ms) {
  while (!steps_.empty()) {
    auto step = std::move(steps_.front());
    // Removed before it runs, so a check may queue further steps and ScriptDone does not count the
    // check itself.
    steps_.pop_front();
    if (auto* check = std::get_if<Check>(&step)) {
      (*check)();
      continue;
    }
    event = std::get<term::InputEvent>(step);
    idle_escapes_ = 0;
    return true;
  }
  if (HasPendingInput()) {
    idle_escapes_ = 0;
    return HeadlessTerminal::ReadEvent(event, timeout_ms);
  }
  if (at_end_ == AtEnd::kClose) Close();
  if (HeadlessTerminal::ReadEvent(event, timeout_ms)) return true;  // closed
  // Counts Esc answers in a row, since real input resets it to 0. After 200 of them the next idle
  // read closes the terminal.
  if (++idle_escapes_ > 200) {
    Close();
    return HeadlessTerminal::ReadEvent(event, timeout_ms);
  }
  ++escapes;
  event = term::InputEvent{};
  event.kind = term::InputKind::kKey;
  event.key.code = text::kKeyEsc;
  return true;
}

}  // namespace moldar::test_support
