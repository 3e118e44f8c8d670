/*
 * Runs a UtilityApp on a test terminal with known settings. The constructor resets global settings
 * and history and points MOLDAR_SETUP into a scratch directory; Start builds the app, and Pump and
 * Command then drive it. Start must come first, since the other calls use app_ unchecked. The
 * settings belong to the whole process, so harnesses must not overlap.
 */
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
  // The app was built on terminal_, so it goes while that member still exists.
  app_.reset();
  InterruptNumber = record::kDefaultInterruptNumber;
  unsetenv("MOLDAR_SETUP");
}

UtilityApp& AppHarness::Start(const std::vector<std::string>& args, bool take_alt_f) {
  app_ = std::make_unique<UtilityApp>(terminal_, ParseCommandLine(args));
  if (take_alt_f) {
    ui::Event e;
    // Takes one event off the queue whatever it is; only Alt+F sets the flag.
    app_->GetEvent(e);
    alt_f_was_queued = e.what == ui::EventKind::kKeyDown && e.key.code == text::kKeyAltF;
  }
  return *app_;
}

void AppHarness::Pump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    ui::Event e;
    app_->GetEvent(e);
    // An empty round still counts, so rounds limits the polls, not the events handled.
    if (e.what == ui::EventKind::kNothing) continue;
    app_->HandleEvent(e);
    ui::View::FlushDestroyed();
  }
  app_->Flush();
}

void AppHarness::Command(uint16_t command) {
  ui::Event e = ui::Event::Command(command);
  // Bypasses the event queue, so events already waiting there stay for a later Pump.
  app_->HandleEvent(e);
  ui::View::FlushDestroyed();
  app_->Flush();
}

std::string AppHarness::Row(int y) const { return app_->Screen().RowText(y); }

}  // namespace moldar::app::testing
