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

std::string TestDirectory() {
  const char* base = std::getenv("MOLDAR_TEST_TMP");
  std::filesystem::path dir = base != nullptr && *base != '\0' ? base : std::filesystem::temp_directory_path();
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "app";
  if (info != nullptr) name += std::string("-") + info->test_suite_name() + "-" + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  dir /= name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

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

// --- Record files ------------------------------------------------------------------

void CreateRecordFile(const std::string& path, uint16_t record_length, const std::vector<TestSegment>& segments,
                      uint16_t file_flags) {
  record::KeyedFile f(path, nullptr);
  for (const TestSegment& s : segments) f.AddKeySegment(s.position, s.length, s.flags, s.type, 0);
  f.Create(file_flags, record_length, 1024, 0, 0);
  ASSERT_EQ(f.Status(), 0) << "creating " << path;
}

std::string MakeTestFile(const std::string& dir, const std::string& name, int keys, int records) {
  const std::string path = dir + "/" + name;
  std::vector<TestSegment> segments;
  for (int k = 0; k < keys; ++k) segments.push_back({static_cast<uint16_t>(1 + 4 * k), 4, RM_KEY_DUPLICATES, 0});
  CreateRecordFile(path, 20, segments);
  record::KeyedFile f(path, nullptr);
  f.Open(0, "");
  EXPECT_EQ(f.Status(), 0) << "opening " << path;
  for (int r = 0; r < records; ++r) {
    char text[16];
    std::snprintf(text, sizeof text, "R%03d", r % 1000);
    uint8_t* data = f.DataBuffer();
    for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(text[i % 4]);
    f.SetDataLength(20);
    f.Insert();
    EXPECT_EQ(f.Status(), 0) << "inserting " << text;
  }
  f.Close();
  return path;
}

// --- AppHarness ------------------------------------------------------------------------

AppHarness::AppHarness(int width, int height) : dir_(TestDirectory()), terminal_(width, height) {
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
