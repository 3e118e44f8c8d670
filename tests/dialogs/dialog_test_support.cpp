#include "dialog_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ui/text.h"

namespace moldar::dialogs::testing {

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

void ScriptedTerminal::Click(term::Point where) {
  term::InputEvent e;
  e.kind = term::InputKind::kMouse;
  e.mouse = {term::MouseAction::kDown, where, term::kLeftButton, 0};
  steps_.emplace_back(e);
  e.mouse = {term::MouseAction::kUp, where, 0, 0};
  steps_.emplace_back(e);
}

void ScriptedTerminal::DoubleClick(term::Point where) {
  Click(where);
  Click(where);
}

void ScriptedTerminal::ExpectScreen(const std::string& text) {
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

void ScriptedTerminal::Alt(char32_t letter) {
  const text::KeyInput k = text::PcAltKey(letter);
  Key(k.code, k.shift, k.text);
}

bool ScriptedTerminal::ReadEvent(term::InputEvent& event, int timeout_ms) {
  while (!steps_.empty()) {
    auto step = std::move(steps_.front());
    steps_.pop_front();
    if (auto* check = std::get_if<Check>(&step)) {
      (*check)();
      continue;
    }
    event = std::get<term::InputEvent>(step);
    return true;
  }
  Close();
  return HeadlessTerminal::ReadEvent(event, timeout_ms);
}

void MakeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

void WriteFile(const std::string& path, size_t size) { WriteFileContents(path, std::string(size, 'x')); }

void WriteFileContents(const std::string& path, const std::string& contents) {
  test_support::WriteFileText(path, contents);
}

std::string ReadFileContents(const std::string& path) { return test_support::ReadFileText(path); }

void SetModificationTime(const std::string& path, int64_t unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string CurrentDirectoryNow() { return std::filesystem::current_path().string(); }

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string& path) : saved_(CurrentDirectoryNow()) {
  std::filesystem::current_path(path);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() { std::filesystem::current_path(saved_); }

}  // namespace moldar::dialogs::testing
