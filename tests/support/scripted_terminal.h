// A headless terminal that plays a script of input events and checks (each
// check runs when the program next asks for input, so it sees the screen as
// shown), keeps every screen it was shown, and at the end of its input
// either closes (modal runs cancel) or answers Esc, so that a dialog the
// test does not script is cancelled instead of waiting.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/term/headless_terminal.h"
#include "platform/term/screen_buffer.h"
#include "platform/text/pc_keys.h"

namespace moldar::test_support {

class ScriptedTerminal : public term::HeadlessTerminal {
 public:
  using Check = std::function<void()>;
  // What comes once the script and the queued input are used up: the end
  // of the input, or Esc presses (a long run of them ends the input
  // instead, so that a loop that ignores Esc cannot hang a test).
  enum class AtEnd { kClose, kEscape };

  explicit ScriptedTerminal(int width = 80, int height = 25, AtEnd at_end = AtEnd::kClose)
      : HeadlessTerminal(width, height), at_end_(at_end) {}

  // The script: key presses, text typed one key per character (as the
  // terminal back end sends them), Alt plus a letter, mouse clicks.
  void Key(uint16_t code, uint8_t shift = 0, char32_t text = 0);
  void Type(const std::string& utf8);
  void Enter() { Key(text::kKeyEnter); }
  void Esc() { Key(text::kKeyEsc); }
  void Tab() { Key(text::kKeyTab); }
  void Alt(char32_t letter);
  void Click(term::Point where);
  void DoubleClick(term::Point where);
  // Runs `check` when the program asks for the next input.
  void Then(Check check) { steps_.emplace_back(std::move(check)); }
  // A check that the screen shows `text` somewhere (recorded as a failure
  // otherwise).
  void ExpectScreen(const std::string& text);
  bool ScriptDone() const { return steps_.empty(); }

  // The screen's rows joined by newlines; the first row that holds `text`,
  // or "".
  std::string ScreenText() const;
  std::string RowWith(const std::string& text) const;

  // True when some screen presented since the last ClearShown held `text`;
  // how many of those screens held it (a message box is one modal run,
  // presented at least once).
  bool Showed(const std::string& text) const { return ScreensWith(text) > 0; }
  int ScreensWith(const std::string& text) const;
  void ClearShown() { shown_.clear(); }
  const std::vector<std::string>& Shown() const { return shown_; }

  void Present(const term::ScreenBuffer& screen) override;
  bool ReadEvent(term::InputEvent& event, int timeout_ms) override;

  // The Esc presses given at the end of the input so far.
  int escapes = 0;

 private:
  AtEnd at_end_;
  std::deque<std::variant<term::InputEvent, Check>> steps_;
  std::vector<std::string> shown_;
  int idle_escapes_ = 0;
};

}  // namespace moldar::test_support
