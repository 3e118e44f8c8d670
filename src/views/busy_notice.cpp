/*
 * Keeps one hidden window on the desktop and shows it for as long as a BusyNoticeScope lives.
 * InsertBusyNotice has to run first, because the scope only looks the notice up and does nothing
 * if there is none. The lookup goes by type among the desktop's children, so no separate pointer
 * to the notice is kept.
 */
#include "views/busy_notice.h"

#include <string_view>

#include "platform/ui/desktop.h"
#include "platform/ui/program.h"

namespace moldar::views {
namespace {

constexpr std::string_view kWorking = "Working...";

// The notice's one line of text.
class BusyNoticeText : public ui::View {
 public:
  explicit BusyNoticeText(const ui::Rect& bounds) : ui::View(bounds) {}
  void Draw() override {
    ui::DrawBuffer b(Size().x);
    b.MoveChar(0, U' ', MapColor(1), Size().x);
    b.MoveCp437(0, kWorking, MapColor(1));
    WriteLine(0, 0, Size().x, Size().y, b);
  }
  // The window's scroller text colour.
  std::string_view GetPalette() const override {
    static const ui::Palette palette = ui::MakePalette({6});
    return palette;
  }
};

}  // namespace

BusyNoticeWindow::BusyNoticeWindow() : ui::Window(ui::Rect(0, 0, kWidth, kHeight), std::string(), ui::kNoWindowNumber) {
  flags = ui::WindowFlag::kMove;
  palette = ui::WindowPalette::kGray;
  options &= ~(ui::OptionFlag::kSelectable | ui::OptionFlag::kTopSelect);
  grow_mode = {};
  Hide();
  // Inside the frame a 12 by 3 window leaves 10 by 1, exactly the length of the text.
  Make<BusyNoticeText>(ui::Rect(1, 1, kWidth - 1, kHeight - 1));
}

BusyNoticeWindow* FindBusyNotice(const ui::Desktop* desktop) {
  if (desktop == nullptr) return nullptr;
  for (ui::View* child : desktop->Children())
    if (auto* notice = dynamic_cast<BusyNoticeWindow*>(child)) return notice;
  return nullptr;
}

BusyNoticeWindow* InsertBusyNotice(ui::Desktop& desktop) {
  if (BusyNoticeWindow* existing = FindBusyNotice(&desktop)) return existing;
  auto* notice = desktop.Make<BusyNoticeWindow>();
  return notice;
}

BusyNoticeScope::BusyNoticeScope() {
  ui::Program* program = ui::Program::Current();
  if (program == nullptr) return;
  notice_ = FindBusyNotice(program->GetDesktop());
  if (notice_ == nullptr) return;
  notice_->MakeFirst();
  notice_->Show();
  // Puts the notice on the screen now, as the caller's long work may keep the event loop from
  // drawing it.
  program->Flush();
}

BusyNoticeScope::~BusyNoticeScope() {
  if (notice_ != nullptr) notice_->Hide();
}

}  // namespace moldar::views
