#include "app_test_support.h"

#include <cstdlib>
#include <filesystem>

#include "app/settings.h"
#include "platform/text/pc_keys.h"
#include "platform/ui/history_store.h"
#include "record/file_layout.h"
#include "record/keyed_file.h"
#include "record/record_manager_call.h"

namespace moldar::app::testing {

// --- ScriptTerminal --------------------------------------------------------------

void ScriptTerminal::Present(const term::ScreenBuffer& screen) {
  HeadlessTerminal::Present(screen);
  shown_.push_back(screen.Text());
  if (shown_.size() > 4000) shown_.erase(shown_.begin(), shown_.begin() + 1000);
}

bool ScriptTerminal::ReadEvent(term::InputEvent& event, int timeout_ms) {
  if (HasPendingInput() || !auto_escape) {
    if (HasPendingInput()) idle_escapes_ = 0;
    return HeadlessTerminal::ReadEvent(event, timeout_ms);
  }
  if (HeadlessTerminal::ReadEvent(event, timeout_ms)) return true;  // closed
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

bool ScriptTerminal::Showed(const std::string& text) const { return ScreensWith(text) > 0; }

int ScriptTerminal::ScreensWith(const std::string& text) const {
  int n = 0;
  for (const std::string& s : shown_)
    if (s.find(text) != std::string::npos) ++n;
  return n;
}

// --- AppHarness ------------------------------------------------------------------------

AppHarness::AppHarness(int width, int height) : dir_(ScratchDirectory()), terminal_(width, height) {
  setenv("MOLDAR_SETUP", (dir_ + "/MOLDAR.CFG").c_str(), 1);
  InterruptNumber = record::kDefaultInterruptNumber;
  BufferSize = 16384;
  SmallFont = false;
  DefaultExtension = "*";
  OutputDevice = "LPT1";
  ui::GlobalHistory().Clear();
}

AppHarness::~AppHarness() {
  terminal_.Close();
  app_.reset();
  InterruptNumber = record::kDefaultInterruptNumber;
  unsetenv("MOLDAR_SETUP");
}

UtilityApp& AppHarness::Start(const std::vector<std::string>& args, bool take_alt_f) {
  app_ = std::make_unique<UtilityApp>(terminal_, ParseCommandLine(args));
  if (take_alt_f) {
    ui::Event e;
    app_->GetEvent(e);
    alt_f_was_queued = e.what == ui::EventKind::kKeyDown && e.key.code == text::kKeyAltF;
  }
  return *app_;
}

void AppHarness::Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    ui::Event e;
    app_->GetEvent(e);
    if (e.what == ui::EventKind::kNothing) continue;
    app_->HandleEvent(e);
    ui::View::FlushDestroyed();
  }
  app_->Flush();
}

void AppHarness::Command(uint16_t command) {
  ui::Event e = ui::Event::Command(command);
  app_->HandleEvent(e);
  ui::View::FlushDestroyed();
  app_->Flush();
}

std::string AppHarness::Row(int y) const { return app_->Screen().RowText(y); }

}  // namespace moldar::app::testing
